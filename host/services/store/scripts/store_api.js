// Adds the store member to the bridge global; does nothing on a page without the bridge.
(function () {
  'use strict';
  const korvane = window.__KORVANE__;
  if (!korvane) return;
  const invoke = (cmd, args) => korvane.core.invoke(cmd, args);

  // A key-value store kept by the host in a JSON file of the application's data directory.
  // Unless it was loaded with { autoSave: false }, every change is saved at once.
  class Store extends korvane.core.Resource {
    constructor(rid) {
      super(rid);
    }
    // Loads the store of `path` (or gives the one already loaded); options: { defaults, autoSave }.
    static async load(path, options) {
      const rid = await invoke('plugin:store|load', { path: String(path), options: options });
      return new Store(rid);
    }
    // The store of `path` if it is loaded, else null.
    static async get(path) {
      const rid = await invoke('plugin:store|get_store', { path: String(path) });
      return rid === null || rid === undefined ? null : new Store(rid);
    }
    // The value under `key`, or undefined when there is none.
    async get(key) {
      const [value, exists] = await invoke('plugin:store|get', { rid: this.rid, key: String(key) });
      return exists ? value : undefined;
    }
    async set(key, value) {
      return invoke('plugin:store|set', {
        rid: this.rid,
        key: String(key),
        value: value === undefined ? null : value,
      });
    }
    async has(key) {
      return invoke('plugin:store|has', { rid: this.rid, key: String(key) });
    }
    // Resolves true when the key was there.
    async delete(key) {
      return invoke('plugin:store|delete', { rid: this.rid, key: String(key) });
    }
    async clear() {
      return invoke('plugin:store|clear', { rid: this.rid });
    }
    // Back to the defaults the store was loaded with.
    async reset() {
      return invoke('plugin:store|reset', { rid: this.rid });
    }
    async keys() {
      return invoke('plugin:store|keys', { rid: this.rid });
    }
    async values() {
      return invoke('plugin:store|values', { rid: this.rid });
    }
    // [[key, value], ...]
    async entries() {
      return invoke('plugin:store|entries', { rid: this.rid });
    }
    async length() {
      return invoke('plugin:store|length', { rid: this.rid });
    }
    async save() {
      return invoke('plugin:store|save', { rid: this.rid });
    }
    // Reads the file again; options: { ignoreDefaults }.
    async reload(options) {
      return invoke('plugin:store|reload', { rid: this.rid, options: options });
    }
  }

  korvane.store = Object.freeze({
    Store: Store,
    load: (path, options) => Store.load(path, options),
    getStore: (path) => Store.get(path),
  });
})();
