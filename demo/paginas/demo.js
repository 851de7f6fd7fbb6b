// The demo page's script: shows what the shell gave the page, calls its commands and
// events, and drives the demo server's admin endpoint.
(function () {
  "use strict";

  var portaAdmin = document.body.getAttribute("data-porta-admin");
  var admin = location.protocol + "//" + location.hostname + ":" + portaAdmin;

  function $(id) {
    return document.getElementById(id);
  }

  // ---- results ----

  function texto(valor) {
    if (valor === undefined) {
      return "undefined";
    }
    try {
      return JSON.stringify(valor);
    } catch (e) {
      return String(valor);
    }
  }

  function anotar(rotulo, ok, valor) {
    var item = document.createElement("li");
    item.className = ok ? "ok" : "erro";
    var hora = new Date().toLocaleTimeString("pt-BR");
    item.textContent = hora + "  " + rotulo + " → " + (ok ? "ok: " : "erro: ") + texto(valor);
    var lista = $("resultados");
    lista.insertBefore(item, lista.firstChild);
  }

  // ---- the shell's bridge ----

  function invocar(comando, argumentos) {
    var api = window.__NATIVE__;
    if (api && api.core && typeof api.core.invoke === "function") {
      return api.core.invoke(comando, argumentos);
    }
    var ponte = window.__nativeBridge;
    if (ponte && typeof ponte.invoke === "function") {
      return ponte.invoke(comando, argumentos);
    }
    return Promise.reject("sem ponte: abra esta página no Velto");
  }

  function chamar(rotulo, promessa) {
    promessa.then(
      function (valor) { anotar(rotulo, true, valor); },
      function (erro) { anotar(rotulo, false, erro); }
    );
  }

  function emitir(evento, carga) {
    var api = window.__NATIVE__;
    if (api && api.event && typeof api.event.emit === "function") {
      return api.event.emit(evento, carga);
    }
    return invocar("plugin:event|emit", { event: evento, payload: carga });
  }

  // ---- what the shell gave the page ----

  function mostrarMarcas() {
    var abrirTrocado = typeof window.open === "function" &&
      !/\[native code\]/.test(Function.prototype.toString.call(window.open));
    var marcas = [
      ["__VELTO_MICROFONE__", window.__VELTO_MICROFONE__ === true],
      ["__VELTO_ABRE_FORA__", window.__VELTO_ABRE_FORA__ === true],
      ["__VELTO_VIGIA__", window.__VELTO_VIGIA__ === true],
      ["__veltoSinal", typeof window.__veltoSinal === "function"],
      ["window.open trocado", abrirTrocado],
      ["__nativeBridge", !!window.__nativeBridge],
      ["__NATIVE__", !!window.__NATIVE__],
    ];
    var corpo = $("marcas").tBodies[0];
    corpo.textContent = "";
    marcas.forEach(function (m) {
      var linha = corpo.insertRow();
      linha.insertCell().textContent = m[0];
      var valor = linha.insertCell();
      valor.textContent = m[1] ? "sim" : "não";
      valor.className = m[1] ? "sim" : "nao";
    });
    var linha = corpo.insertRow();
    linha.insertCell().textContent = "location.href";
    linha.insertCell().textContent = location.href;
  }

  // ---- buttons ----

  $("botao-notificar").addEventListener("click", function () {
    chamar("mostrar_notificacao", invocar("mostrar_notificacao", {
      input: { title: $("notif-titulo").value, body: $("notif-corpo").value, tarefaId: null, tipo: "demo" },
    }));
  });

  $("botao-notificar-invalida").addEventListener("click", function () {
    chamar("mostrar_notificacao sem tipo", invocar("mostrar_notificacao", {
      input: { title: $("notif-titulo").value, body: $("notif-corpo").value },
    }));
  });

  $("botao-alerta").addEventListener("click", function () {
    chamar("emit tarvo:alerta", emitir("tarvo:alerta", {
      titulo: $("alerta-titulo").value, corpo: $("alerta-corpo").value,
    }));
  });

  $("botao-sinal").addEventListener("click", function () {
    chamar("velto_vivo", invocar("velto_vivo", { endereco: location.href }));
  });

  $("link-window-open").addEventListener("click", function (evento) {
    evento.preventDefault();
    var resultado = window.open("https://www.example.org/de-window-open");
    anotar("window.open(\"https://www.example.org/de-window-open\")", true,
           resultado === null ? null : "uma janela");
  });

  // ---- the demo server ----

  function pedirAdmin(caminho) {
    return fetch(admin + caminho, { cache: "no-store" }).then(function (r) {
      return r.json().then(function (v) {
        if (!r.ok) {
          throw v;
        }
        return v;
      });
    });
  }

  function mostrarEstado(estado) {
    var el = $("estado-servidor");
    if (estado.up) {
      el.textContent = "no ar";
      el.className = "sim";
    } else {
      var ate = estado.down_until
        ? " até " + new Date(estado.down_until * 1000).toLocaleTimeString("pt-BR")
        : " até ser trazido de volta";
      el.textContent = "fora do ar" + ate;
      el.className = "nao";
    }
  }

  function consultarEstado() {
    pedirAdmin("/status").then(mostrarEstado, function () {
      $("estado-servidor").textContent = "sem resposta do painel (porta " + portaAdmin + ")";
      $("estado-servidor").className = "nao";
    });
  }

  function derrubar() {
    var segundos = Math.max(1, Number($("segundos-fora").value) || 40);
    return pedirAdmin("/down?seconds=" + segundos);
  }

  $("botao-derrubar").addEventListener("click", function () {
    derrubar().then(function (estado) {
      mostrarEstado(estado);
      anotar("servidor derrubado", true, estado.down_until);
    }, function (erro) { anotar("derrubar o servidor", false, erro); });
  });

  $("botao-derrubar-recarregar").addEventListener("click", function () {
    derrubar().then(function () {
      location.reload();
    }, function (erro) { anotar("derrubar o servidor", false, erro); });
  });

  $("botao-voltar").addEventListener("click", function () {
    pedirAdmin("/up").then(function (estado) {
      mostrarEstado(estado);
      anotar("servidor de volta", true, null);
    }, function (erro) { anotar("trazer o servidor de volta", false, erro); });
  });

  $("botao-recarregar").addEventListener("click", function () {
    location.reload();
  });

  mostrarMarcas();
  consultarEstado();
  setInterval(consultarEstado, 2000);
})();
