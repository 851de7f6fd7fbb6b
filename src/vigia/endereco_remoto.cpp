/*
 * Resolves the remote address, from the configuration or else from the compiled-in default, and
 * compares origins by scheme, host text and effective port. mesma_origem calls endereco_remoto
 * anew on every call instead of keeping a resolved address.
 */
#include "vigia/endereco_remoto.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/app_context.h"

namespace {

// An explicit port wins, else the scheme's default; for a scheme with no known default both sides
// give an empty optional, and those compare equal.
std::optional<std::uint16_t> porta_efetiva(const platform::Url& url) {
    if (url.port) {
        return url.port;
    }
    return platform::default_port_for_scheme(url.scheme);
}

}  // namespace

platform::Url ler_endereco_padrao(std::string_view texto) {
    auto url = platform::parse_url(texto);
    if (!url) {
        const std::string mensagem = "endereço do Velto: " + url.error().text + "\n";
        // The message goes straight to the descriptor and the write's result is ignored;
        // std::_Exit then ends the process without running destructors or atexit handlers.
        [[maybe_unused]] const auto escritos = ::write(STDERR_FILENO, mensagem.data(), mensagem.size());
        std::_Exit(101);
    }
    return std::move(url).value();
}

platform::Url endereco_remoto(const platform::AppHandle& app) {
    const auto& base = platform::app_context(app).config.frontend_url;
    if (base) {
        return *base;
    }
    return ler_endereco_padrao(ENDERECO_PADRAO);
}

bool mesma_origem_que(const platform::Url& remoto, const platform::Url& url) {
    return url.scheme == remoto.scheme && platform::url_host_text(url) == platform::url_host_text(remoto) &&
           porta_efetiva(url) == porta_efetiva(remoto);
}

bool mesma_origem(const platform::AppHandle& app, const platform::Url& url) {
    return mesma_origem_que(endereco_remoto(app), url);
}
