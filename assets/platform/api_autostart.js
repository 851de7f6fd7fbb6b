// Start with the desktop session: window.__NATIVE__.autostart.
(function () {
  "use strict";
  var api = window.__NATIVE__;
  if (!api) {
    return;
  }
  var invoke = api.core.invoke;
  api.autostart = {
    enable: function () {
      return invoke("plugin:autostart|enable");
    },
    disable: function () {
      return invoke("plugin:autostart|disable");
    },
    isEnabled: function () {
      return invoke("plugin:autostart|is_enabled");
    },
  };
})();
