// Literals supplied when the program is built (one settings object is linked into
// every program and test binary). They name the same remote application and change
// together.
#pragma once

#include <string_view>

namespace ajustes {

// The remote application's base address, e.g. "https://velto.tarvo.example/".
extern const std::string_view ENDERECO_BASE;
// Its host, e.g. "velto.tarvo.example".
extern const std::string_view HOST_REMOTO;
// Scheme and host of the base address without path, e.g. "https://velto.tarvo.example".
extern const std::string_view ORIGEM_REMOTA;
// The update feed: the base address followed by "updates/velto/latest.json".
extern const std::string_view ENDERECO_ATUALIZACAO;
// The updater's public key: base64 of a minisign public-key file.
extern const std::string_view CHAVE_PUBLICA;

}  // namespace ajustes
