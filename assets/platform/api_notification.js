// Desktop notifications: window.__NATIVE__.notification.
(function () {
  "use strict";
  var api = window.__NATIVE__;
  if (!api) {
    return;
  }
  var invoke = api.core.invoke;
  api.notification = {
    isPermissionGranted: function () {
      return invoke("plugin:notification|is_permission_granted");
    },
    requestPermission: function () {
      return invoke("plugin:notification|request_permission");
    },
    // Takes a title or an object {title, body}.
    sendNotification: function (options) {
      var value = typeof options === "string" ? { title: options } : options || {};
      return invoke("plugin:notification|notify", { options: { title: value.title, body: value.body } });
    },
  };
})();
