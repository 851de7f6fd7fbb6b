// The program's one capability: window "main", its own origin and the remote origin may
// call the commands of the core, autostart, notification and opener default sets. The
// updater runs natively and the opener may not open file paths, so neither is granted.
#include <string>
#include <string_view>

#include "contexto/permissoes.h"

Capacidade capacidade_do_programa(std::string_view origem_remota) {
    const std::string origem(origem_remota);
    Capacidade capacidade;
    capacidade.janelas_permitidas = {"main"};
    capacidade.origem_local = true;
    capacidade.padroes_remotos = {origem, origem + "/", origem + "/*", origem + "/**"};
    capacidade.permissoes_concedidas = {
        "core:default",
        "autostart:default",
        "notification:default",
        "opener:default",
        // Named again on top of the notification default set; each adds its entries a
        // second time.
        "notification:allow-check-permissions",
        "notification:allow-notify",
        "notification:allow-register-action-types",
        "notification:allow-register-listener",
        "notification:allow-request-permission",
        "notification:allow-show",
    };
    return capacidade;
}
