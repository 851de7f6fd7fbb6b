// The page bridge: window.__nativeBridge.invoke(command, args) returns a promise of the
// native side's reply. Runs in every frame before the page's own scripts.
//
// A call is a POST to the bridge scheme, the command in the path. The arguments go as
// JSON text (sent as text/plain, so the engine needs no CORS preflight), or, for an
// ArrayBuffer or a typed array, as the raw bytes with "?payload=bytes". Who calls is
// read by the native side from what the engine adds to the request (the frame's
// origin), never from anything the page sends. A 200 answer resolves the promise with
// the JSON value; any other rejects it with the value.
(function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__nativeBridge")) {
    return;
  }
  // Kept now: a page script that replaces fetch later does not see the calls.
  var send = window.fetch.bind(window);
  var parse = JSON.parse;
  var stringify = JSON.stringify;
  var ENDPOINT = "ipc://localhost/";

  function isBytes(value) {
    return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  }

  function readReply(response) {
    return response.text().then(function (text) {
      var value = null;
      if (text !== "") {
        try {
          value = parse(text);
        } catch (e) {
          value = text;
        }
      }
      if (response.ok) {
        return value;
      }
      throw value;
    });
  }

  function invoke(command, args) {
    var url = ENDPOINT + encodeURIComponent(String(command));
    var body;
    if (isBytes(args)) {
      url += "?payload=bytes";
      body = args;
    } else {
      body = stringify(args === undefined ? {} : args);
    }
    return send(url, {
      method: "POST",
      body: body,
      mode: "cors",
      credentials: "omit",
      cache: "no-store",
      // The full address of the calling document, so that the native side can match
      // it against address patterns; it still only trusts the engine-set origin.
      referrerPolicy: "unsafe-url",
    }).then(readReply);
  }

  Object.defineProperty(window, "__nativeBridge", {
    value: Object.freeze({ invoke: invoke }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
