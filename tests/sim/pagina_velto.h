// The remote application's pages as the simulated tests model them. A web page that runs
// the shell's init script sends "velto_vivo" with its address when its document is
// ready; the liveness probe (SCRIPT_SINAL) makes it send that again and answers with the
// page's address, and finds no signal function, so never answers, in a page without the
// shell's script. Any other page (the offline page's data: address) answers the probe
// with its address and sends nothing. Other scripts answer "null".
#pragma once

#include <string>
#include <vector>

#include "assets/textos.h"
#include "platform/sim/sim.h"
#include "platform/url/url.h"

namespace pagina_velto {

inline bool pagina_web(const platform::Url& pagina) {
    return pagina.scheme == "http" || pagina.scheme == "https";
}

inline std::vector<platform::sim::PageMessage> sinal(const platform::Url& pagina) {
    return {{"velto_vivo", platform::Json{{"endereco", platform::url_href(pagina)}}}};
}

inline bool e_sonda(const std::string& script) {
    return script == assets::SCRIPT_SINAL;
}

inline platform::sim::ScriptReply responder(const std::string&, const platform::Url& pagina,
                                            const platform::sim::PageBehaviour& comportamento,
                                            const std::string& script) {
    platform::sim::ScriptReply resposta;
    if (!e_sonda(script)) {
        return resposta;
    }
    if (pagina_web(pagina)) {
        if (!comportamento.runs_init_scripts) {
            resposta.never_answers = true;
            return resposta;
        }
        resposta.sends = sinal(pagina);
    }
    resposta.value = platform::Json(platform::url_href(pagina)).dump();
    return resposta;
}

// Gives `mundo` the pages of the remote application.
inline void instalar(platform::sim::World& mundo) {
    mundo.set_ready_messages([](const std::string&, const platform::Url& pagina) { return sinal(pagina); });
    mundo.set_script_evaluator(responder);
}

}  // namespace pagina_velto
