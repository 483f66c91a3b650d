// Adds the clipboardManager member to the bridge global; does nothing on a page without the
// bridge. Images travel as {width, height, rgba} with rgba the pixels' bytes row after row.
(function () {
  "use strict";
  var korvane = window.__KORVANE__;
  if (!korvane) return;
  function invoke(cmd, args) {
    return window.__KORVANE__.core.invoke(cmd, args);
  }
  function ClipboardImage(answer) {
    this.width = answer.width;
    this.height = answer.height;
    this._rgba = new Uint8Array(answer.rgba);
  }
  ClipboardImage.prototype.rgba = function () {
    return Promise.resolve(this._rgba);
  };
  ClipboardImage.prototype.size = function () {
    return Promise.resolve({ width: this.width, height: this.height });
  };
  function imageArgument(image) {
    var rgba = image.rgba;
    if (typeof rgba === "function") rgba = image._rgba;
    return { width: image.width, height: image.height, rgba: Array.from(rgba || []) };
  }
  korvane.clipboardManager = Object.freeze({
    writeText: function (text) {
      return invoke("plugin:clipboard-manager|write_text", { text: text });
    },
    readText: function () {
      return invoke("plugin:clipboard-manager|read_text", {});
    },
    writeHtml: function (html, altText) {
      return invoke("plugin:clipboard-manager|write_html", { html: html, altText: altText });
    },
    writeImage: function (image) {
      return invoke("plugin:clipboard-manager|write_image", { image: imageArgument(image) });
    },
    readImage: function () {
      return invoke("plugin:clipboard-manager|read_image", {}).then(function (answer) {
        return new ClipboardImage(answer);
      });
    },
    clear: function () {
      return invoke("plugin:clipboard-manager|clear", {});
    },
  });
})();
