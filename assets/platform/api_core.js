// The global page interface, window.__NATIVE__: the bridge's invoke and the event
// functions. Runs in every frame after the bridge script; does nothing without it.
(function () {
  "use strict";
  var bridge = window.__nativeBridge;
  if (!bridge || Object.prototype.hasOwnProperty.call(window, "__NATIVE__")) {
    return;
  }
  var invoke = bridge.invoke;

  // Page callbacks by the number the native side knows them by.
  var handlers = new Map();
  var nextHandler = 1;

  function register(handler, once) {
    var id = nextHandler++;
    handlers.set(id, { handler: handler, once: once });
    return id;
  }

  function unlisten(event, eventId) {
    return invoke("plugin:event|unlisten", { event: event, eventId: eventId });
  }

  // Resolves to a function that stops listening.
  function listenFor(event, handler, once) {
    if (typeof handler !== "function") {
      return Promise.reject("the event handler must be a function");
    }
    var id = register(handler, once);
    return invoke("plugin:event|listen", { event: event, handler: id }).then(
      function (eventId) {
        var entry = handlers.get(id);
        if (entry) {
          entry.eventId = eventId;  // a once-handler unlistens with it
        }
        return function () {
          handlers.delete(id);
          return unlisten(event, eventId);
        };
      },
      function (error) {
        handlers.delete(id);
        throw error;
      }
    );
  }

  // Called by the native side with each event for a handler of this page.
  function dispatch(event, payload, handlerId) {
    var entry = handlers.get(handlerId);
    if (!entry) {
      return;
    }
    if (entry.once) {
      handlers.delete(handlerId);
      if (entry.eventId !== undefined) {
        unlisten(event, entry.eventId).catch(function () {});
      }
    }
    entry.handler({ event: event, id: handlerId, payload: payload });
  }

  var api = {
    core: { invoke: invoke },
    event: {
      listen: function (event, handler) {
        return listenFor(event, handler, false);
      },
      once: function (event, handler) {
        return listenFor(event, handler, true);
      },
      unlisten: unlisten,
      emit: function (event, payload) {
        return invoke("plugin:event|emit", { event: event, payload: payload });
      },
      emitTo: function (target, event, payload) {
        return invoke("plugin:event|emit_to", { target: target, event: event, payload: payload });
      },
      __dispatch: dispatch,
    },
  };
  Object.defineProperty(window, "__NATIVE__", {
    value: api,
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
