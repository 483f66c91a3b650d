// Adds the shell member to the bridge global; does nothing on a page without the bridge. Only
// opening an address with the desktop's default application is offered.
(function () {
  "use strict";
  var korvane = window.__KORVANE__;
  if (!korvane) return;
  function invoke(cmd, args) {
    return window.__KORVANE__.core.invoke(cmd, args);
  }
  korvane.shell = Object.freeze({
    open: function (path, openWith) {
      return invoke("plugin:shell|open", { path: path, with: openWith });
    },
  });
})();
