// Permission manifests of the command groups, and the resolved grant table that says
// which plug-in commands page scripts may call, from which window and origins.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/glob_pattern.h"
#include "platform/json.h"
#include "platform/remote_url_pattern.h"
#include "platform/result.h"

struct ComandosPermissao {
    std::vector<std::string> permitidos;
    std::vector<std::string> negados;
    bool operator==(const ComandosPermissao&) const = default;
};

struct EscopoPermissao {
    std::optional<std::vector<platform::Json>> permitidos;
    std::optional<std::vector<platform::Json>> negados;
    bool operator==(const EscopoPermissao&) const = default;
};

struct Permissao {
    std::string identificador_permissao;
    ComandosPermissao comandos;
    std::optional<std::string> descricao_permissao;
    EscopoPermissao escopo;
    std::optional<std::vector<std::string>> plataformas;
    std::optional<std::uint64_t> versao_permissao;
    bool operator==(const Permissao&) const = default;
};

struct ConjuntoPermissoes {
    std::string identificador_conjunto;
    std::string descricao_conjunto;
    std::vector<std::string> membros;
    bool operator==(const ConjuntoPermissoes&) const = default;
};

struct ManifestoPermissao {
    std::optional<ConjuntoPermissoes> conjunto_padrao;
    std::map<std::string, Permissao, std::less<>> permissoes;
    std::map<std::string, ConjuntoPermissoes, std::less<>> conjuntos_extras;
    std::optional<platform::Json> esquema_escopo_global;
    bool operator==(const ManifestoPermissao&) const = default;
};

// Keyed by group ("autostart", "core", "core:app", ...), in byte order of the key.
using ManifestosPermissao = std::map<std::string, ManifestoPermissao, std::less<>>;

using PadraoRemoto = platform::RemoteUrlPattern;

// `local` when `remoto` is empty.
struct ContextoExecucao {
    std::optional<PadraoRemoto> remoto;
    bool operator==(const ContextoExecucao&) const = default;
};

struct ConcessaoComando {
    ContextoExecucao contexto;
    std::vector<platform::GlobPattern> padroes_janela;
    std::vector<platform::GlobPattern> padroes_webview;
    std::optional<std::uint64_t> ref_escopo;
    bool operator==(const ConcessaoComando&) const = default;
};

struct Escopo {
    std::vector<platform::Json> permitidos;
    std::vector<platform::Json> negados;
    bool operator==(const Escopo&) const = default;
};

struct TabelaPermissoes {
    // Command key "plugin:" + group + "|" + command, in byte order.
    std::map<std::string, std::vector<ConcessaoComando>, std::less<>> comandos_permitidos;
    std::map<std::string, std::vector<ConcessaoComando>, std::less<>> comandos_negados;
    std::map<std::uint64_t, Escopo> escopos_comando;
    // Plug-in (group) name to the scope that its commands are offered.
    std::map<std::string, Escopo, std::less<>> escopo_global;
    bool conferir_comandos_proprios = false;
    bool operator==(const TabelaPermissoes&) const = default;
};

// The program's one capability, from which the table follows.
struct Capacidade {
    std::vector<std::string> janelas_permitidas;
    bool origem_local = true;
    std::vector<std::string> padroes_remotos;
    // Qualified references ("group:identifier") to permissions and sets.
    std::vector<std::string> permissoes_concedidas;
    bool operator==(const Capacidade&) const = default;
};

// The 14 manifests, as constant data.
ManifestosPermissao montar_manifestos();

// Lookups in the manifests; each gives nothing when the name is not there.
const ManifestoPermissao* procurar_manifesto(const ManifestosPermissao& manifestos, std::string_view grupo);
const Permissao* procurar_permissao(const ManifestoPermissao& manifesto, std::string_view identificador);
// "default" names the manifest's default set; any other identifier one of its further sets.
const ConjuntoPermissoes* procurar_conjunto(const ManifestoPermissao& manifesto,
                                            std::string_view identificador);

// A reference "group:identifier" taken apart.
struct ReferenciaQualificada {
    std::string_view grupo;
    std::string_view identificador;
    bool operator==(const ReferenciaQualificada&) const = default;
};
// Group keys hold colons themselves ("core:path"), so the split is at the last colon:
// "core:path:default" is the set "default" of "core:path". Nothing without a colon.
std::optional<ReferenciaQualificada> dividir_referencia(std::string_view referencia);

// The group of a command key: the manifest key without a leading "core:".
std::string_view grupo_de_comandos(std::string_view chave_manifesto);
// "plugin:" + group + "|" + command.
std::string chave_comando(std::string_view grupo, std::string_view comando);

// The program's grant, with the remote patterns built on `origem_remota` (scheme and
// host, no path).
Capacidade capacidade_do_programa(std::string_view origem_remota);
// Resolves a capability through the manifests: expands its sets and permissions and
// compiles every pattern. A pattern that does not compile, a reference that names
// nothing and a set that contains itself are errors.
platform::Result<TabelaPermissoes> resolver_capacidade(const Capacidade& capacidade,
                                                       const ManifestosPermissao& manifestos);
