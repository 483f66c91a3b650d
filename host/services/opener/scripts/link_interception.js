// Sends links that would open a new window (target "_blank", or a click with Ctrl or Shift) to the
// desktop's default application when their scheme is one the opener may open.
(function () {
  "use strict";
  var outsideSchemes = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var path = typeof event.composedPath === "function" ? event.composedPath() : [];
    var anchor = null;
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && typeof node.tagName === "string" && node.tagName.toUpperCase() === "A") {
        anchor = node;
        break;
      }
    }
    if (!anchor || !anchor.href) return;
    if (!(anchor.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    var url;
    try {
      url = new URL(anchor.href);
    } catch (e) {
      return;
    }
    if (outsideSchemes.indexOf(url.protocol) < 0) return;
    // Without the bridge nothing could open the link outside: leave the click to the view.
    var internals = window.__KORVANE_INTERNALS__;
    if (!internals) return;
    event.preventDefault();
    internals.invoke("plugin:opener|open_url", { url: anchor.href }).catch(function () {});
  });
})();
