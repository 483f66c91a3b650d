// Adds `updater` to the bridge global: check() answers null or an update whose
// downloadAndInstall(onEvent) reports "Started", "Progress" and "Finished" and then installs.
(function () {
  "use strict";
  var bridge = window.__KORVANE__;
  if (!bridge) return;
  function Update(handle) {
    this.rid = handle.rid;
    this.currentVersion = handle.currentVersion;
    this.version = handle.version;
    this.date = handle.date;
    this.body = handle.body;
    this.rawJson = handle.rawJson;
  }
  Update.prototype.downloadAndInstall = function (onEvent) {
    var channel = new bridge.core.Channel();
    if (onEvent) channel.onmessage = onEvent;
    return bridge.core.invoke("plugin:updater|download_and_install", { rid: this.rid, onEvent: channel });
  };
  Update.prototype.close = function () {
    return bridge.core.invoke("plugin:resources|close", { rid: this.rid });
  };
  bridge.updater = Object.freeze({
    check: function () {
      return bridge.core.invoke("plugin:updater|check", {}).then(function (handle) {
        return handle ? new Update(handle) : null;
      });
    },
  });
})();
