// Helpers of the pages served to the real shell. A page fetches its list of bridge calls
// from "/cases.json?set=NAME" of its own origin, makes them one after the other and posts
// what each gave to "/report" of that origin:
//   {"stage": name, "results": {case: {"ok": bool, "value": reply or rejection}}}
(function () {
  "use strict";

  function settle(promise) {
    return promise.then(
      function (value) { return { ok: true, value: value === undefined ? null : value }; },
      function (error) { return { ok: false, value: error instanceof Error ? "Error: " + error.message : error }; });
  }

  window.report = function (stage, results) {
    return fetch("/report", { method: "POST", body: JSON.stringify({ stage: stage, results: results }) });
  };

  window.pause = function (ms) {
    return new Promise(function (resolve) { setTimeout(resolve, ms); });
  };

  // Each case is {"name", "command", "args"}; the results are keyed by name.
  window.runCases = function (set) {
    return fetch("/cases.json?set=" + encodeURIComponent(set)).then(function (response) {
      return response.json();
    }).then(function (cases) {
      var results = {};
      var chain = Promise.resolve();
      cases.forEach(function (entry) {
        chain = chain.then(function () {
          var call;
          try {
            call = Promise.resolve(window.__nativeBridge.invoke(entry.command, entry.args));
          } catch (e) {
            call = Promise.reject(e);
          }
          return settle(call).then(function (result) { results[entry.name] = result; });
        });
      });
      return chain.then(function () { return results; });
    });
  };

  // What the shell's start-up script left in this document.
  window.shellGlobals = function () {
    return {
      microfone: window.__VELTO_MICROFONE__ === undefined ? "undefined" : window.__VELTO_MICROFONE__,
      abreFora: window.__VELTO_ABRE_FORA__ === undefined ? "undefined" : window.__VELTO_ABRE_FORA__,
      vigia: window.__VELTO_VIGIA__ === undefined ? "undefined" : window.__VELTO_VIGIA__,
      sinal: typeof window.__veltoSinal,
      bridge: typeof (window.__nativeBridge && window.__nativeBridge.invoke),
    };
  };
})();
