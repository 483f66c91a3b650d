// Adds the process member to the bridge global; does nothing on a page without the bridge.
(function () {
  "use strict";
  var korvane = window.__KORVANE__;
  if (!korvane) return;
  function invoke(cmd, args) {
    return window.__KORVANE__.core.invoke(cmd, args);
  }
  korvane.process = Object.freeze({
    exit: function (code) {
      return invoke("plugin:process|exit", { code: code === undefined ? 0 : code });
    },
    relaunch: function () {
      return invoke("plugin:process|restart", {});
    },
  });
})();
