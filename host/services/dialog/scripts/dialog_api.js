// Adds the dialog member to the bridge global; does nothing on a page without the bridge.
// message() answers the pressed button ("Ok", "Cancel", "Yes", "No" or the page's own label);
// ask() and confirm() answer true for the affirmative button; open() and save() answer the
// chosen path (a list with `multiple`) or null when cancelled.
(function () {
  "use strict";
  var korvane = window.__KORVANE__;
  if (!korvane) return;
  function invoke(cmd, args) {
    return window.__KORVANE__.core.invoke(cmd, args);
  }
  function messageArgs(text, options, preset) {
    var o = typeof options === "string" ? { title: options } : options || {};
    var buttons = o.buttons || preset;
    if (!o.buttons && o.okLabel) {
      buttons = { ok: o.okLabel };
      if (preset === "YesNo") buttons.no = o.cancelLabel || "No";
      if (preset === "OkCancel") buttons.cancel = o.cancelLabel || "Cancel";
    }
    return { message: String(text), title: o.title, kind: o.kind, buttons: buttons };
  }
  // The answer that means "go ahead": the page's own OK label, else the preset's.
  function affirmative(args) {
    var yes = args.buttons === "YesNo" ? "Yes" : "Ok";
    if (typeof args.buttons === "object") yes = args.buttons.ok;
    return function (answer) {
      return answer === yes;
    };
  }
  korvane.dialog = Object.freeze({
    message: function (text, options) {
      return invoke("plugin:dialog|message", messageArgs(text, options, "Ok"));
    },
    ask: function (text, options) {
      var args = messageArgs(text, options, "YesNo");
      return invoke("plugin:dialog|message", args).then(affirmative(args));
    },
    confirm: function (text, options) {
      var args = messageArgs(text, options, "OkCancel");
      return invoke("plugin:dialog|message", args).then(affirmative(args));
    },
    open: function (options) {
      return invoke("plugin:dialog|open", options || {});
    },
    save: function (options) {
      return invoke("plugin:dialog|save", options || {});
    },
  });
})();
