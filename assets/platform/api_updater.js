// The self-updater's page functions: window.__NATIVE__.updater. A page may call them
// only where its grants allow.
(function () {
  "use strict";
  var api = window.__NATIVE__;
  if (!api) {
    return;
  }
  var invoke = api.core.invoke;
  api.updater = {
    check: function () {
      return invoke("plugin:updater|check");
    },
    downloadAndInstall: function () {
      return invoke("plugin:updater|download_and_install");
    },
  };
})();
