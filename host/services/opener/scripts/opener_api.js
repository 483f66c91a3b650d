// Adds the opener member to the bridge global; does nothing on a page without the bridge.
(function () {
  "use strict";
  var korvane = window.__KORVANE__;
  if (!korvane) return;
  function invoke(cmd, args) {
    return window.__KORVANE__.core.invoke(cmd, args);
  }
  korvane.opener = Object.freeze({
    openUrl: function (url, openWith) {
      return invoke("plugin:opener|open_url", { url: url, with: openWith });
    },
    openPath: function (path, openWith) {
      return invoke("plugin:opener|open_path", { path: path, with: openWith });
    },
    revealItemInDir: function (path) {
      return invoke("plugin:opener|reveal_item_in_dir", { path: path });
    },
  });
})();
