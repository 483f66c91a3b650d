// Adds the notification member to the bridge global; does nothing on a page without the bridge.
// Permission is always granted on this desktop; onAction() hears clicks on a notification
// ("default") and on its buttons.
(function () {
  "use strict";
  var korvane = window.__KORVANE__;
  if (!korvane) return;
  function invoke(cmd, args) {
    return window.__KORVANE__.core.invoke(cmd, args);
  }
  function call(operation, args) {
    return invoke("plugin:notification|" + operation, args || {});
  }
  function listen(event, handler) {
    return window.__KORVANE__.core.addPluginListener("notification", event, handler);
  }
  korvane.notification = Object.freeze({
    isPermissionGranted: function () {
      return call("is_permission_granted");
    },
    requestPermission: function () {
      return call("request_permission");
    },
    sendNotification: function (options) {
      var o = typeof options === "string" ? { title: options } : options;
      return call("notify", { options: o });
    },
    registerActionTypes: function (types) {
      return call("register_action_types", { types: types });
    },
    pending: function () {
      return call("get_pending");
    },
    cancel: function (ids) {
      return call("cancel", { notifications: ids });
    },
    active: function () {
      return call("get_active");
    },
    removeActive: function (list) {
      return call("remove_active", { notifications: list });
    },
    removeAllActive: function () {
      return call("get_active").then(function (list) {
        return call("remove_active", { notifications: list });
      });
    },
    createChannel: function (channel) {
      return call("create_channel", { channel: channel });
    },
    removeChannel: function (id) {
      return call("delete_channel", { id: id });
    },
    channels: function () {
      return call("list_channels");
    },
    onAction: function (handler) {
      return listen("actionPerformed", handler);
    },
    onNotificationReceived: function (handler) {
      return listen("notification", handler);
    },
  });
})();
