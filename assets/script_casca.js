// Runs in every document of the shell's web views, before the page's own scripts.
// Tells the page it runs inside the shell, sends window.open targets to the system's
// handler, and gives the page its liveness signal (window.__veltoSinal), sent once the
// document is ready. Only the three flags, window.open and window.__veltoSinal become
// globals.
(function () {
  // The platform's page-bridge object on window, and the opener's command.
  var PONTE = "__nativeBridge";
  var ABRIR_FORA = "plugin:opener|open_url";

  window.__VELTO_MICROFONE__ = true;
  window.__VELTO_ABRE_FORA__ = true;
  window.__VELTO_VIGIA__ = true;

  (function () {
    var abrirOriginal = window.open;
    window.open = function (endereco) {
      try {
        // window.open() without an address means the empty address.
        var alvo = new URL(endereco === undefined ? "" : endereco, location.href);
        var protocolo = alvo.protocol;
        var ponte = window[PONTE];
        if (ponte && (protocolo === "http:" || protocolo === "https:" ||
                      protocolo === "mailto:" || protocolo === "tel:")) {
          // Not awaited: what the handler does with the address is its own affair.
          ponte.invoke(ABRIR_FORA, { url: alvo.href });
          return null;
        }
      } catch (e) {
        // Falls through to the page's own window.open.
      }
      if (typeof abrirOriginal !== "function") {
        return null;
      }
      return abrirOriginal.apply(window, arguments);
    };
  })();

  (function () {
    function sinal() {
      try {
        var ponte = window[PONTE];
        if (ponte && (location.protocol === "http:" || location.protocol === "https:")) {
          var resposta = ponte.invoke("velto_vivo", { endereco: location.href });
          if (resposta && typeof resposta.catch === "function") {
            resposta.catch(function () {});
          }
        }
      } catch (e) {
        // A page that cannot signal simply counts as not answering.
      }
    }
    window.__veltoSinal = sinal;
    if (document.readyState === "loading") {
      document.addEventListener("DOMContentLoaded", sinal);
    } else {
      sinal();
    }
  })();
})();
