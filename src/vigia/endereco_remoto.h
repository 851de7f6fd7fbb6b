// The remote application's address and the rule that tells which addresses belong to
// its origin.
#pragma once

#include <string_view>

#include "contexto/ajustes_build.h"
#include "platform/app.h"
#include "platform/url/url.h"

// The built-in remote address, used when the configuration gives no frontend URL:
// "https://" + the remote host + "/".
inline const std::string_view& ENDERECO_PADRAO = ajustes::ENDERECO_BASE;

// The configuration's frontend address, else ENDERECO_PADRAO parsed. A built-in
// address that does not parse stops the program (see ler_endereco_padrao).
platform::Url endereco_remoto(const platform::AppHandle& app);

// Same scheme, host and port (an absent port counting as the scheme's default) as the
// remote address. User name, password, path, query and fragment play no part.
bool mesma_origem(const platform::AppHandle& app, const platform::Url& url);

// ---- the pieces ----

// The origin comparison of mesma_origem against a given remote address.
bool mesma_origem_que(const platform::Url& remoto, const platform::Url& url);
// Parses a built-in address; when it does not parse, writes "endereço do Velto: " and
// the parser's error to standard error and ends the process with status 101: the
// literal is compiled in, so nothing the program could do would make it parse.
platform::Url ler_endereco_padrao(std::string_view texto);
