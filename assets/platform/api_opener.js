// Handing addresses to the system's default handler: window.__NATIVE__.opener.
(function () {
  "use strict";
  var api = window.__NATIVE__;
  if (!api) {
    return;
  }
  var invoke = api.core.invoke;
  api.opener = {
    openUrl: function (url) {
      return invoke("plugin:opener|open_url", { url: String(url) });
    },
    revealItemInDir: function (path) {
      return invoke("plugin:opener|reveal_item_in_dir", { path: String(path) });
    },
  };
})();
