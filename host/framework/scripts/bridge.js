// The page's public interface to the host, `window.__KORVANE__`, built over the bridge's internal
// object. Every member is a thin layer over invoke(): the host decides what is allowed.
(function () {
  'use strict';
  const internals = window.__KORVANE_INTERNALS__;
  if (!internals || Object.prototype.hasOwnProperty.call(window, '__KORVANE__')) return;

  const invoke = internals.invoke;
  const transformCallback = internals.transformCallback;
  const unregisterCallback = internals.unregisterCallback;
  const CHANNEL_FETCH = 'plugin:__KORVANE_CHANNEL__|fetch';

  // ---- core ---------------------------------------------------------------------------------

  // Messages from the host arrive in order; a byte message is fetched before the next one is
  // handed on, so the order holds for those too.
  class Channel {
    #onmessage = function () {};
    #queue = Promise.resolve();
    constructor(onmessage) {
      if (typeof onmessage === 'function') this.#onmessage = onmessage;
      this.id = transformCallback((envelope) => this.#receive(envelope));
    }
    set onmessage(handler) {
      this.#onmessage = typeof handler === 'function' ? handler : function () {};
    }
    get onmessage() {
      return this.#onmessage;
    }
    #receive(envelope) {
      if (envelope && Object.prototype.hasOwnProperty.call(envelope, 'fetch')) {
        const message = String(envelope.fetch);
        const bytes = () =>
          invoke(CHANNEL_FETCH, undefined, { headers: { 'korvane-channel-message': message } });
        this.#queue = this.#queue.then(bytes).then((data) => this.#onmessage(data)).catch(() => {});
      } else {
        const message = envelope ? envelope.message : undefined;
        this.#queue = this.#queue.then(() => this.#onmessage(message)).catch(() => {});
      }
    }
    toJSON() {
      return '__CHANNEL__:' + this.id;
    }
  }

  class Resource {
    #rid;
    constructor(rid) {
      this.#rid = rid;
    }
    get rid() {
      return this.#rid;
    }
    async close() {
      return invoke('plugin:resources|close', { rid: this.#rid });
    }
  }

  class PluginListener {
    constructor(plugin, event, channelId) {
      this.plugin = plugin;
      this.event = event;
      this.channelId = channelId;
    }
    async unregister() {
      return invoke('plugin:' + this.plugin + '|remove_listener', {
        event: this.event,
        channelId: this.channelId,
      });
    }
  }

  async function addPluginListener(plugin, event, callback) {
    const handler = new Channel(callback);
    await invoke('plugin:' + plugin + '|register_listener', { event: event, handler: handler });
    return new PluginListener(plugin, event, handler.id);
  }

  const core = Object.freeze({
    invoke: invoke,
    transformCallback: transformCallback,
    unregisterCallback: unregisterCallback,
    Channel: Channel,
    Resource: Resource,
    PluginListener: PluginListener,
    addPluginListener: addPluginListener,
    isKorvane: function () {
      return true;
    },
  });

  // ---- dpi ----------------------------------------------------------------------------------

  class LogicalSize {
    constructor(width, height) {
      this.type = 'Logical';
      this.width = width;
      this.height = height;
    }
    toPhysical(scaleFactor) {
      return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor);
    }
  }
  class PhysicalSize {
    constructor(width, height) {
      this.type = 'Physical';
      this.width = width;
      this.height = height;
    }
    toLogical(scaleFactor) {
      return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
    }
  }
  class LogicalPosition {
    constructor(x, y) {
      this.type = 'Logical';
      this.x = x;
      this.y = y;
    }
    toPhysical(scaleFactor) {
      return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor);
    }
  }
  class PhysicalPosition {
    constructor(x, y) {
      this.type = 'Physical';
      this.x = x;
      this.y = y;
    }
    toLogical(scaleFactor) {
      return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor);
    }
  }
  const dpi = Object.freeze({ LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition });

  // ---- event --------------------------------------------------------------------------------

  async function unlisten(event, eventId) {
    await invoke('plugin:event|unlisten', { event: event, eventId: eventId });
  }

  async function listen(event, handler, options) {
    const target = options && options.target !== undefined ? options.target : { kind: 'Any' };
    const callbackId = transformCallback(handler);
    const eventId = await invoke('plugin:event|listen', {
      event: event,
      target: typeof target === 'string' ? { kind: 'AnyLabel', label: target } : target,
      handler: callbackId,
    });
    return async function () {
      unregisterCallback(callbackId);
      await unlisten(event, eventId);
    };
  }

  async function once(event, handler, options) {
    let stop = null;
    stop = await listen(
      event,
      function (e) {
        if (stop) stop();
        handler(e);
      },
      options);
    return stop;
  }

  async function emit(event, payload) {
    await invoke('plugin:event|emit', { event: event, payload: payload });
  }

  async function emitTo(target, event, payload) {
    await invoke('plugin:event|emit_to', {
      target: typeof target === 'string' ? { kind: 'AnyLabel', label: target } : target,
      event: event,
      payload: payload,
    });
  }

  const event = Object.freeze({ listen, once, emit, emitTo });

  // ---- app ----------------------------------------------------------------------------------

  const app = Object.freeze({
    getVersion: () => invoke('plugin:app|version'),
    getName: () => invoke('plugin:app|name'),
    getIdentifier: () => invoke('plugin:app|identifier'),
    getFrameworkVersion: () => invoke('plugin:app|framework_version'),
    getBundleType: () => invoke('plugin:app|bundle_type'),
    supportsMultipleWindows: () => invoke('plugin:app|supports_multiple_windows'),
  });

  // ---- path ---------------------------------------------------------------------------------

  const BaseDirectory = Object.freeze({
    Audio: 1, Cache: 2, Config: 3, Data: 4, LocalData: 5, Document: 6, Download: 7, Picture: 8,
    Public: 9, Video: 10, Resource: 11, Temp: 12, AppConfig: 13, AppData: 14, AppLocalData: 15,
    AppCache: 16, AppLog: 17, Desktop: 18, Executable: 19, Font: 20, Home: 21, Runtime: 22,
    Template: 23,
  });

  function directory(number) {
    return () => invoke('plugin:path|resolve_directory', { directory: number });
  }

  const path = Object.freeze({
    BaseDirectory: BaseDirectory,
    sep: () => '/',
    delimiter: () => ':',
    audioDir: directory(BaseDirectory.Audio),
    cacheDir: directory(BaseDirectory.Cache),
    configDir: directory(BaseDirectory.Config),
    dataDir: directory(BaseDirectory.Data),
    localDataDir: directory(BaseDirectory.LocalData),
    documentDir: directory(BaseDirectory.Document),
    downloadDir: directory(BaseDirectory.Download),
    pictureDir: directory(BaseDirectory.Picture),
    publicDir: directory(BaseDirectory.Public),
    videoDir: directory(BaseDirectory.Video),
    resourceDir: directory(BaseDirectory.Resource),
    tempDir: directory(BaseDirectory.Temp),
    appConfigDir: directory(BaseDirectory.AppConfig),
    appDataDir: directory(BaseDirectory.AppData),
    appLocalDataDir: directory(BaseDirectory.AppLocalData),
    appCacheDir: directory(BaseDirectory.AppCache),
    appLogDir: directory(BaseDirectory.AppLog),
    desktopDir: directory(BaseDirectory.Desktop),
    executableDir: directory(BaseDirectory.Executable),
    fontDir: directory(BaseDirectory.Font),
    homeDir: directory(BaseDirectory.Home),
    runtimeDir: directory(BaseDirectory.Runtime),
    templateDir: directory(BaseDirectory.Template),
    resolveResource: (p) =>
      invoke('plugin:path|resolve_directory', { directory: BaseDirectory.Resource, path: p }),
    normalize: (p) => invoke('plugin:path|normalize', { path: p }),
    join: (...paths) => invoke('plugin:path|join', { paths: paths }),
    resolve: (...paths) => invoke('plugin:path|resolve', { paths: paths }),
    dirname: (p) => invoke('plugin:path|dirname', { path: p }),
    extname: (p) => invoke('plugin:path|extname', { path: p }),
    basename: (p, ext) => invoke('plugin:path|basename', { path: p, ext: ext }),
    isAbsolute: (p) => invoke('plugin:path|is_absolute', { path: p }),
  });

  // ---- image --------------------------------------------------------------------------------

  class Image extends Resource {
    static async new(rgba, width, height) {
      return new Image(await invoke('plugin:image|new', { rgba: Array.from(rgba), width, height }));
    }
    static async fromBytes(bytes) {
      return new Image(await invoke('plugin:image|from_bytes', { bytes: Array.from(bytes) }));
    }
    static async fromPath(p) {
      return new Image(await invoke('plugin:image|from_path', { path: p }));
    }
    async rgba() {
      return new Uint8Array(await invoke('plugin:image|rgba', { rid: this.rid }));
    }
    async size() {
      return invoke('plugin:image|size', { rid: this.rid });
    }
  }
  const image = Object.freeze({ Image });

  // ---- menu ---------------------------------------------------------------------------------

  class MenuItemBase extends Resource {
    constructor(rid, id, kind) {
      super(rid);
      this.id = id;
      this.kind = kind;
    }
    static async create(kind, options) {
      const handler = new Channel();
      if (options && typeof options.action === 'function') {
        const action = options.action;
        handler.onmessage = (id) => action(id);
      }
      const [rid, id] = await invoke('plugin:menu|new', {
        kind: kind,
        options: Object.assign({}, options, { action: undefined }),
        handler: handler,
      });
      return new this(rid, id, kind);
    }
    async text() {
      return invoke('plugin:menu|text', { rid: this.rid, kind: this.kind });
    }
    async setText(text) {
      return invoke('plugin:menu|set_text', { rid: this.rid, kind: this.kind, text });
    }
    async isEnabled() {
      return invoke('plugin:menu|is_enabled', { rid: this.rid, kind: this.kind });
    }
    async setEnabled(enabled) {
      return invoke('plugin:menu|set_enabled', { rid: this.rid, kind: this.kind, enabled });
    }
  }
  class MenuItem extends MenuItemBase {
    static new(options) {
      return MenuItemBase.create.call(MenuItem, 'MenuItem', options);
    }
  }
  class CheckMenuItem extends MenuItemBase {
    static new(options) {
      return MenuItemBase.create.call(CheckMenuItem, 'Check', options);
    }
    async isChecked() {
      return invoke('plugin:menu|is_checked', { rid: this.rid });
    }
    async setChecked(checked) {
      return invoke('plugin:menu|set_checked', { rid: this.rid, checked });
    }
  }
  class PredefinedMenuItem extends MenuItemBase {
    static new(options) {
      return MenuItemBase.create.call(PredefinedMenuItem, 'Predefined', options);
    }
  }
  class Submenu extends MenuItemBase {
    static new(options) {
      return MenuItemBase.create.call(Submenu, 'Submenu', options);
    }
  }
  class Menu extends MenuItemBase {
    static new(options) {
      return MenuItemBase.create.call(Menu, 'Menu', options);
    }
    static async default() {
      const [rid, id] = await invoke('plugin:menu|create_default');
      return new Menu(rid, id, 'Menu');
    }
    async append(items) {
      return invoke('plugin:menu|append', { rid: this.rid, kind: this.kind, items: itemRefs(items) });
    }
    async prepend(items) {
      return invoke('plugin:menu|prepend', { rid: this.rid, kind: this.kind, items: itemRefs(items) });
    }
    async insert(items, position) {
      return invoke('plugin:menu|insert', {
        rid: this.rid, kind: this.kind, items: itemRefs(items), position,
      });
    }
    async remove(item) {
      return invoke('plugin:menu|remove', { rid: this.rid, kind: this.kind, item: itemRef(item) });
    }
    async removeAt(position) {
      return invoke('plugin:menu|remove_at', { rid: this.rid, kind: this.kind, position });
    }
    async items() {
      return invoke('plugin:menu|items', { rid: this.rid, kind: this.kind });
    }
    async get(id) {
      return invoke('plugin:menu|get', { rid: this.rid, kind: this.kind, id });
    }
    async popup(at, window) {
      return invoke('plugin:menu|popup', {
        rid: this.rid, kind: this.kind, window: window ? window.label : null, at: at || null,
      });
    }
    async setAsAppMenu() {
      return invoke('plugin:menu|set_as_app_menu', { rid: this.rid });
    }
    async setAsWindowMenu(window) {
      return invoke('plugin:menu|set_as_window_menu', {
        rid: this.rid, window: window ? window.label : null,
      });
    }
  }
  function itemRef(item) {
    return [item.rid, item.kind];
  }
  function itemRefs(items) {
    return (Array.isArray(items) ? items : [items]).map(itemRef);
  }
  const menu = Object.freeze({ Menu, MenuItem, CheckMenuItem, PredefinedMenuItem, Submenu });

  // ---- window, webview, webviewWindow ---------------------------------------------------------

  const metadata = window.__KORVANE_METADATA__ || internals.metadata;

  class Window {
    constructor(label) {
      this.label = label;
    }
    static getCurrent() {
      return new Window(metadata.currentWindow.label);
    }
    static async getAll() {
      const labels = await invoke('plugin:window|get_all_windows');
      return labels.map((label) => new Window(label));
    }
    static async getByLabel(label) {
      return (await Window.getAll()).find((w) => w.label === label) || null;
    }
    #call(operation, extra) {
      return invoke('plugin:window|' + operation, Object.assign({ label: this.label }, extra));
    }
    async listen(name, handler) {
      return listen(name, handler, { target: { kind: 'Window', label: this.label } });
    }
    async once(name, handler) {
      return once(name, handler, { target: { kind: 'Window', label: this.label } });
    }
    async emit(name, payload) {
      return emit(name, payload);
    }
    async emitTo(target, name, payload) {
      return emitTo(target, name, payload);
    }
    async scaleFactor() {
      return this.#call('scale_factor');
    }
    async innerPosition() {
      const p = await this.#call('inner_position');
      return new PhysicalPosition(p.x, p.y);
    }
    async outerPosition() {
      const p = await this.#call('outer_position');
      return new PhysicalPosition(p.x, p.y);
    }
    async innerSize() {
      const s = await this.#call('inner_size');
      return new PhysicalSize(s.width, s.height);
    }
    async outerSize() {
      const s = await this.#call('outer_size');
      return new PhysicalSize(s.width, s.height);
    }
    async isFullscreen() {
      return this.#call('is_fullscreen');
    }
    async isMinimized() {
      return this.#call('is_minimized');
    }
    async isMaximized() {
      return this.#call('is_maximized');
    }
    async isFocused() {
      return this.#call('is_focused');
    }
    async isDecorated() {
      return this.#call('is_decorated');
    }
    async isResizable() {
      return this.#call('is_resizable');
    }
    async isMaximizable() {
      return this.#call('is_maximizable');
    }
    async isMinimizable() {
      return this.#call('is_minimizable');
    }
    async isClosable() {
      return this.#call('is_closable');
    }
    async isVisible() {
      return this.#call('is_visible');
    }
    async isEnabled() {
      return this.#call('is_enabled');
    }
    async isAlwaysOnTop() {
      return this.#call('is_always_on_top');
    }
    async title() {
      return this.#call('title');
    }
    async theme() {
      return this.#call('theme');
    }
    async currentMonitor() {
      return this.#call('current_monitor');
    }
    async primaryMonitor() {
      return this.#call('primary_monitor');
    }
    async availableMonitors() {
      return this.#call('available_monitors');
    }
    async monitorFromPoint(x, y) {
      return this.#call('monitor_from_point', { x, y });
    }
    async cursorPosition() {
      const p = await this.#call('cursor_position');
      return new PhysicalPosition(p.x, p.y);
    }
    async close() {
      return this.#call('close');
    }
    async destroy() {
      return this.#call('destroy');
    }
    async minimize() {
      return this.#call('minimize');
    }
    async unminimize() {
      return this.#call('unminimize');
    }
    async maximize() {
      return this.#call('maximize');
    }
    async unmaximize() {
      return this.#call('unmaximize');
    }
    async toggleMaximize() {
      return this.#call('toggle_maximize');
    }
    async internalToggleMaximize() {
      return this.#call('internal_toggle_maximize');
    }
    async startDragging() {
      return this.#call('start_dragging');
    }
    async show() {
      return this.#call('show');
    }
    async hide() {
      return this.#call('hide');
    }
    async setFocus() {
      return this.#call('set_focus');
    }
    async setTitle(title) {
      return this.#call('set_title', { value: title });
    }
    async setAlwaysOnTop(value) {
      return this.#call('set_always_on_top', { value });
    }
  }

  class Webview {
    constructor(label, windowLabel) {
      this.label = label;
      this.window = new Window(windowLabel);
    }
    static getCurrent() {
      return new Webview(metadata.currentWebview.label, metadata.currentWebview.windowLabel);
    }
    async setZoom(scaleFactor) {
      return invoke('plugin:webview|set_webview_zoom', { label: this.label, value: scaleFactor });
    }
    async listen(name, handler) {
      return listen(name, handler, { target: { kind: 'Webview', label: this.label } });
    }
    async emit(name, payload) {
      return emit(name, payload);
    }
  }

  class WebviewWindow extends Window {
    static getCurrent() {
      return new WebviewWindow(metadata.currentWebview.label);
    }
    async setZoom(scaleFactor) {
      return invoke('plugin:webview|set_webview_zoom', { label: this.label, value: scaleFactor });
    }
  }

  const windowApi = Object.freeze({
    Window: Window,
    getCurrentWindow: () => Window.getCurrent(),
    getAllWindows: () => Window.getAll(),
    LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition,
  });
  const webview = Object.freeze({ Webview: Webview, getCurrentWebview: () => Webview.getCurrent() });
  const webviewWindow = Object.freeze({
    WebviewWindow: WebviewWindow,
    getCurrentWebviewWindow: () => WebviewWindow.getCurrent(),
  });

  // ---- tray ---------------------------------------------------------------------------------

  class TrayIcon extends Resource {
    constructor(rid, id) {
      super(rid);
      this.id = id;
    }
    static async new(options) {
      const handler = new Channel();
      if (options && typeof options.action === 'function') handler.onmessage = options.action;
      const [rid, id] = await invoke('plugin:tray|new', {
        options: Object.assign({}, options, { action: undefined }),
        handler: handler,
      });
      return new TrayIcon(rid, id);
    }
  }
  const tray = Object.freeze({ TrayIcon });

  // ---- mocks: the page's own tests replace invoke; inside the program these do nothing ----------

  const mocks = Object.freeze({
    mockIPC: function () {},
    mockWindows: function () {},
    clearMocks: function () {},
  });

  // Later page scripts add their members (opener, process, ...), so the object stays open.
  Object.defineProperty(window, '__KORVANE__', {
    value: {
      app, core, dpi, event, image, menu, mocks, path, tray, webview, webviewWindow,
      window: windowApi,
    },
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
