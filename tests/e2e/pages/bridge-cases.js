// Runs a list of page-bridge calls in this frame and posts what each gave to "/result"
// of the frame's own origin: {"frame": name, "results": {case: {"ok": bool, "value": ...}}}.
// The frame's name comes from the query ("?name=...").
(function () {
  "use strict";
  var frame = new URLSearchParams(location.search).get("name") || "unnamed";

  function settle(promise) {
    return promise.then(
      function (value) { return { ok: true, value: value }; },
      function (error) { return { ok: false, value: error instanceof Error ? "Error: " + error.message : error }; });
  }

  function post(results) {
    return fetch("/result", { method: "POST", body: JSON.stringify({ frame: frame, results: results }) });
  }

  // cases: [name, function returning a promise]
  window.runBridgeCases = function (cases) {
    var results = {};
    var chain = Promise.resolve();
    cases.forEach(function (entry) {
      chain = chain.then(function () {
        var promise;
        try {
          promise = Promise.resolve(entry[1]());
        } catch (e) {
          promise = Promise.reject(e);
        }
        return settle(promise).then(function (result) { results[entry[0]] = result; });
      });
    });
    return chain.then(function () { return post(results); });
  };

  // A request to the bridge scheme made by hand: its status and JSON body.
  window.rawBridgeRequest = function (command, init) {
    return fetch("ipc://localhost/" + encodeURIComponent(command), init).then(function (response) {
      return response.json().then(function (body) { return { status: response.status, body: body }; });
    });
  };
})();
