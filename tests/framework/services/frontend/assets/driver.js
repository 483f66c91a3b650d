// Driven by tests/framework/services/harness.py: finds the harness's loopback port in the home directory's
// name, then asks it what to do until told to stop, reporting what it saw.
(async () => {
  "use strict";
  const bridge = window.__KORVANE__;
  const invoke = bridge.core.invoke;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  const home = await invoke("plugin:path|resolve_directory", { directory: 21 });
  const port = /harness-(\d+)/.exec(home)[1];
  const base = `http://127.0.0.1:${port}`;
  const get = async (path) => (await fetch(base + path)).json();
  const report = (what) => fetch(base + "/report", { method: "POST", body: JSON.stringify(what) });

  const plain = document.getElementById("plain-http");
  if (plain) plain.href = `${base}/landing`;

  const settle = async (call) => {
    try {
      return { resolved: await call() };
    } catch (error) {
      return { rejected: error };
    }
  };
  const win = (op, extra) => settle(() => invoke("plugin:window|" + op, extra));

  const windowQueries = async () => ({
    inner_size: await win("inner_size"),
    outer_size: await win("outer_size"),
    inner_position: await win("inner_position"),
    outer_position: await win("outer_position"),
    scale_factor: await win("scale_factor"),
    title: await win("title"),
    is_decorated: await win("is_decorated"),
    is_resizable: await win("is_resizable"),
    is_maximizable: await win("is_maximizable"),
    is_minimizable: await win("is_minimizable"),
    is_closable: await win("is_closable"),
    is_visible: await win("is_visible"),
    is_enabled: await win("is_enabled"),
    is_maximized: await win("is_maximized"),
    is_minimized: await win("is_minimized"),
    is_fullscreen: await win("is_fullscreen"),
    is_always_on_top: await win("is_always_on_top"),
    is_focused: await win("is_focused"),
    theme: await win("theme"),
    get_all_windows: await win("get_all_windows"),
    available_monitors: await win("available_monitors"),
    current_monitor: await win("current_monitor"),
    primary_monitor: await win("primary_monitor"),
    monitor_inside: await win("monitor_from_point", { x: 10, y: 10 }),
    monitor_outside: await win("monitor_from_point", { x: -50000, y: 10 }),
    cursor_position: await win("cursor_position"),
    activity_name: await win("activity_name"),
    other_window: await win("title", { label: "nowhere" }),
    size_from_script: await settle(async () => {
      const size = await bridge.window.Window.getCurrent().innerSize();
      return { type: size.type, width: size.width, height: size.height };
    }),
  });

  const otherQueries = async () => {
    const events = [];
    const stop = await bridge.event.listen("services-test:ping", (e) => events.push(e.payload));
    await bridge.event.emit("services-test:ping", { n: 1 });
    await bridge.event.emitTo("main", "services-test:ping", { n: 2 });
    await bridge.event.emitTo("elsewhere", "services-test:ping", { n: 3 });
    await stop();
    await bridge.event.emit("services-test:ping", { n: 4 });
    await sleep(300);
    const menu = await bridge.menu.Menu.new({ items: [] });
    const first = await bridge.menu.MenuItem.new({ id: "first", text: "First" });
    const check = await bridge.menu.CheckMenuItem.new({ id: "check", text: "Check", checked: true });
    return {
      version: await settle(() => bridge.app.getVersion()),
      name: await settle(() => bridge.app.getName()),
      identifier: await settle(() => bridge.app.getIdentifier()),
      multiple_windows: await settle(() => invoke("plugin:app|supports_multiple_windows")),
      temp_dir: await settle(() => bridge.path.tempDir()),
      app_config_dir: await settle(() => bridge.path.appConfigDir()),
      resource_escape: await settle(() => bridge.path.resolveResource("../../etc/passwd")),
      join: await settle(() => bridge.path.join("/a", "b", "../c")),
      basename: await settle(() => bridge.path.basename("/x/report.pdf", ".pdf")),
      bad_event_name: await settle(() => bridge.event.emit("no spaces allowed", 1)),
      events_seen: events,
      menu_append: await settle(() => menu.append([first, check])),
      menu_items: await settle(async () => (await menu.items()).map((item) => item[2])),
      menu_set_text: await settle(async () => {
        await first.setText("Renamed");
        return first.text();
      }),
      menu_checked: await settle(async () => {
        await check.setChecked(false);
        return check.isChecked();
      }),
      menu_self: await settle(() => menu.append(menu)),
      menu_removed: await settle(async () => (await menu.removeAt(0))[2]),
      menu_get: await settle(async () => (await menu.get("check"))[2]),
      menu_bad_accelerator: await settle(() =>
        bridge.menu.MenuItem.new({ text: "x", accelerator: "Hyper+Q" }),
      ),
      app_listener: await settle(async () => {
        const listener = await bridge.core.addPluginListener("app", "back-button", () => {});
        await listener.unregister();
        return "registered and removed";
      }),
      app_listener_twice_removed: await settle(() =>
        invoke("plugin:app|remove_listener", { event: "back-button", channelId: 999999 }),
      ),
      webview_refused: await settle(() => invoke("plugin:webview|set_webview_zoom", { value: 1 })),
      window_setter_refused: await settle(() => invoke("plugin:window|set_title", { value: "x" })),
    };
  };

  const openerChecks = async (order) => {
    const opener = bridge.opener;
    return {
      has_members: [typeof opener.openUrl, typeof opener.openPath, typeof opener.revealItemInDir],
      https: await settle(() => opener.openUrl("https://outside.example/opened")),
      mailto: await settle(() => opener.openUrl("mailto:someone@outside.example")),
      capital_scheme: await settle(() => opener.openUrl("HTTPS://outside.example/capital")),
      file_scheme: await settle(() => opener.openUrl("file:///etc/passwd")),
      javascript_scheme: await settle(() => opener.openUrl("javascript:alert(1)")),
      with_program: await settle(() => opener.openUrl("https://outside.example/with", "xterm")),
      missing_url: await settle(() => invoke("plugin:opener|open_url", {})),
      temp_file: await settle(() => opener.openPath(order.temp_file)),
      temp_dir: await settle(() => opener.openPath(order.temp_dir)),
      hidden_in_temp: await settle(() => opener.openPath(order.hidden_file)),
      outside_temp: await settle(() => opener.openPath("/etc/hostname")),
      reveal: await settle(() => opener.revealItemInDir(order.temp_file)),
      reveal_missing: await settle(() => opener.revealItemInDir(order.temp_dir + "/missing")),
    };
  };

  // As the front end's title bar does: a press on the drag region starts the window's move.
  const dragOnPress = () => {
    document.addEventListener(
      "mousedown",
      async (event) => {
        event.preventDefault();
        await report(await win("start_dragging"));
      },
      { once: true },
    );
    return { armed: true };
  };

  // A native menu at a point of the page; choosing its item reports the item's id.
  const menuPopup = async () => {
    const item = await bridge.menu.MenuItem.new({
      id: "picked",
      text: "Pick me",
      action: (id) => report({ picked: id }),
    });
    const menu = await bridge.menu.Menu.new({ items: [] });
    await menu.append([item]);
    return settle(() => menu.popup(new bridge.dpi.LogicalPosition(20, 20)));
  };

  await get("/hello");
  for (let step = 0; step < 3000; ++step) {
    const order = await get("/next");
    if (order.do === "wait") await sleep(100);
    else if (order.do === "window_queries") await report(await windowQueries());
    else if (order.do === "other_queries") await report(await otherQueries());
    else if (order.do === "opener") await report(await openerChecks(order));
    else if (order.do === "action") await report(await win(order.op));
    else if (order.do === "query") await report(await win(order.op));
    else if (order.do === "drag_on_press") await report(dragOnPress());
    else if (order.do === "menu_popup") await report(await menuPopup());
    else if (order.do === "where") await report({ page: location.pathname });
    else if (order.do === "exit") await invoke("plugin:process|exit", { code: order.code });
    else if (order.do === "restart") await bridge.process.relaunch();
    else if (order.do === "stop") return;
  }
})().catch((error) => {
  document.title = "driver failed: " + error;
});
