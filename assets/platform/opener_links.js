// The URL opener's page script: a click on a link that asks for a new window (target
// "_blank", or Ctrl or Shift held) hands the link's address to the system's default
// handler instead of opening a window inside the application.
(function () {
  "use strict";
  var OPEN_URL = "plugin:opener|open_url";

  function linkOf(node) {
    while (node && node !== document) {
      if (node.nodeType === 1 && (node.localName === "a" || node.localName === "area") && node.href) {
        return node;
      }
      node = node.parentNode;
    }
    return null;
  }

  document.addEventListener(
    "click",
    function (event) {
      if (event.defaultPrevented || event.button !== 0) {
        return;
      }
      var link = linkOf(event.target);
      if (!link) {
        return;
      }
      var newWindow = String(link.target).toLowerCase() === "_blank" || event.ctrlKey || event.shiftKey;
      var bridge = window.__nativeBridge;
      if (!newWindow || !bridge) {
        return;
      }
      var url;
      try {
        url = new URL(link.href, location.href);
      } catch (e) {
        return;
      }
      if (["http:", "https:", "mailto:", "tel:"].indexOf(url.protocol) < 0) {
        return;
      }
      event.preventDefault();
      var pending = bridge.invoke(OPEN_URL, { url: url.href });
      if (pending && typeof pending.catch === "function") {
        pending.catch(function () {});
      }
    },
    true
  );
})();
