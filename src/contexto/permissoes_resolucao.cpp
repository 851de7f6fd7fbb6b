// Resolving a capability through the manifests into the grant table: sets expand to
// their members, each permission adds its commands under their keys with one entry per
// context, and a permission without commands adds its scope to its group's global scope.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "contexto/permissoes.h"

namespace {

using platform::Error;
using platform::Result;

// Adds quotes for error messages only; quotes inside the text are not escaped.
std::string citar(std::string_view texto) {
    return '"' + std::string(texto) + '"';
}

// Holds references to the capability and the manifests, which must outlive it. It is meant for one
// pass: conceder for each granted reference, then tabela() on an rvalue moves the table out.
class Resolucao {
public:
    Resolucao(const Capacidade& capacidade, const ManifestosPermissao& manifestos)
        : capacidade_(capacidade), manifestos_(manifestos) {}

    // Grants what `referencia` names. A bare identifier is looked up in `grupo_atual`,
    // the manifest whose set lists it; a qualified one in the manifest it names.
    Result<void> conceder(std::string_view referencia, std::string_view grupo_atual) {
        std::string_view grupo = grupo_atual;
        std::string_view identificador = referencia;
        // A qualified member overrides grupo_atual even inside a set. A member "core:path:default"
        // therefore leaves the set's own group.
        if (auto qualificada = dividir_referencia(referencia)) {
            grupo = qualificada->grupo;
            identificador = qualificada->identificador;
        } else if (grupo_atual.empty()) {
            return Error{"the grant " + citar(referencia) + " names no command group"};
        }
        const ManifestoPermissao* manifesto = procurar_manifesto(manifestos_, grupo);
        if (manifesto == nullptr) {
            return Error{"the reference " + citar(referencia) + " names the unknown command group " +
                         citar(grupo)};
        }
        // Sets are tried before permissions. An identifier naming both expands the set.
        if (const ConjuntoPermissoes* conjunto = procurar_conjunto(*manifesto, identificador)) {
            return expandir(grupo, *conjunto);
        }
        if (const Permissao* permissao = procurar_permissao(*manifesto, identificador)) {
            return aplicar(grupo, *permissao);
        }
        return Error{"the reference " + citar(referencia) + " names no permission or set of " + citar(grupo)};
    }

    TabelaPermissoes tabela() && { return std::move(tabela_); }

private:
    Result<void> expandir(std::string_view grupo, const ConjuntoPermissoes& conjunto) {
        // The qualified name is the cycle key, for example "core:path:default".
        std::string nome = std::string(grupo) + ":" + conjunto.identificador_conjunto;
        // Only the sets on the current expansion path count as a cycle. Given a:x lists a:y and
        // a:y lists a:x, the second visit to a:x fails. A set reached twice along separate paths
        // is expanded twice, and its entries are added twice.
        if (std::find(em_expansao_.begin(), em_expansao_.end(), nome) != em_expansao_.end()) {
            return Error{"the permission set " + citar(nome) + " contains itself"};
        }
        em_expansao_.push_back(nome);
        for (const std::string& membro : conjunto.membros) {
            Result<void> concedido = conceder(membro, grupo);
            // An early return leaves names on em_expansao_. resolver_capacidade stops at the first
            // error, so they are never consulted again.
            if (!concedido) {
                return concedido;
            }
        }
        em_expansao_.pop_back();
        return platform::success();
    }

    Result<void> aplicar(std::string_view grupo_manifesto, const Permissao& permissao) {
        // Table keys use the group without "core:", so "core:app" files its commands under "app".
        const std::string_view grupo = grupo_de_comandos(grupo_manifesto);
        const ComandosPermissao& comandos = permissao.comandos;
        const EscopoPermissao& escopo = permissao.escopo;
        const bool tem_escopo = escopo.permitidos.has_value() || escopo.negados.has_value();

        // A permission with neither commands nor scope adds nothing. One with only a scope merges
        // it into the global scope of its stripped group.
        if (comandos.permitidos.empty() && comandos.negados.empty()) {
            if (tem_escopo) {
                acrescentar(tabela_.escopo_global[std::string(grupo)], escopo);
            }
            return platform::success();
        }

        // A scope that comes with commands binds to those commands alone.
        std::optional<std::uint64_t> ref_escopo;
        if (tem_escopo) {
            // References start at 1 and each permission with both commands and a scope gets its
            // own. Its allowed and denied commands share that one reference.
            ref_escopo = proxima_ref_escopo_++;
            acrescentar(tabela_.escopos_comando[*ref_escopo], escopo);
        }
        for (const std::string& comando : comandos.permitidos) {
            Result<void> feito =
                acrescentar_entradas(tabela_.comandos_permitidos, grupo, comando, ref_escopo);
            if (!feito) {
                return feito;
            }
        }
        for (const std::string& comando : comandos.negados) {
            Result<void> feito = acrescentar_entradas(tabela_.comandos_negados, grupo, comando, ref_escopo);
            if (!feito) {
                return feito;
            }
        }
        return platform::success();
    }

    // Appends without removing duplicates, so granting the same scope twice lists its values
    // twice.
    static void acrescentar(Escopo& destino, const EscopoPermissao& escopo) {
        if (escopo.permitidos) {
            destino.permitidos.insert(destino.permitidos.end(), escopo.permitidos->begin(),
                                      escopo.permitidos->end());
        }
        if (escopo.negados) {
            destino.negados.insert(destino.negados.end(), escopo.negados->begin(), escopo.negados->end());
        }
    }

    // One entry per context under the command's key: the own origin first, then each
    // remote pattern in order.
    Result<void> acrescentar_entradas(std::map<std::string, std::vector<ConcessaoComando>, std::less<>>& mapa,
                                      std::string_view grupo, std::string_view comando,
                                      std::optional<std::uint64_t> ref_escopo) {
        // operator[] creates the key and appends to any entries from earlier permissions. With
        // capacidade_do_programa, origem_local plus four remote patterns give five entries per
        // command per grant.
        std::vector<ConcessaoComando>& entradas = mapa[chave_comando(grupo, comando)];
        if (capacidade_.origem_local) {
            Result<ConcessaoComando> entrada = nova_entrada(ContextoExecucao{}, ref_escopo);
            if (!entrada) {
                return entrada.error();
            }
            entradas.push_back(std::move(entrada).value());
        }
        // The patterns are compiled for every command, but compilar_remoto serves repeats from
        // remotos_.
        for (const std::string& texto : capacidade_.padroes_remotos) {
            Result<PadraoRemoto> padrao = compilar_remoto(texto);
            if (!padrao) {
                return Error{"remote URL pattern " + citar(texto) + ": " + padrao.error().text};
            }
            Result<ConcessaoComando> entrada =
                nova_entrada(ContextoExecucao{std::move(padrao).value()}, ref_escopo);
            if (!entrada) {
                return entrada.error();
            }
            entradas.push_back(std::move(entrada).value());
        }
        return platform::success();
    }

    Result<ConcessaoComando> nova_entrada(ContextoExecucao contexto,
                                          std::optional<std::uint64_t> ref_escopo) const {
        ConcessaoComando entrada;
        entrada.contexto = std::move(contexto);
        // Each entry gets its own copy of the compiled window patterns, and padroes_webview stays
        // empty.
        for (const std::string& texto : capacidade_.janelas_permitidas) {
            Result<platform::GlobPattern> glob = compilar_glob(texto);
            if (!glob) {
                return Error{"window label pattern " + citar(texto) + ": " + glob.error().text};
            }
            entrada.padroes_janela.push_back(std::move(glob).value());
        }
        entrada.ref_escopo = ref_escopo;
        return entrada;
    }

    // Entries with the same pattern text share one compiled pattern: a pattern is
    // immutable once compiled, and compiling each of the hundreds of entries anew would
    // only repeat the same work at every start.
    Result<PadraoRemoto> compilar_remoto(const std::string& texto) {
        // Only successful compilations are cached. A failing text returns its error at once and
        // ends the resolution.
        auto it = remotos_.find(texto);
        if (it == remotos_.end()) {
            Result<PadraoRemoto> padrao = platform::compile_remote_url_pattern(texto);
            if (!padrao) {
                return padrao;
            }
            it = remotos_.emplace(texto, std::move(padrao).value()).first;
        }
        // Returns a copy of the cached pattern, so each entry owns its own value.
        return it->second;
    }
    Result<platform::GlobPattern> compilar_glob(const std::string& texto) const {
        auto it = globs_.find(texto);
        if (it == globs_.end()) {
            Result<platform::GlobPattern> glob = platform::compile_glob_pattern(texto);
            if (!glob) {
                return glob;
            }
            it = globs_.emplace(texto, std::move(glob).value()).first;
        }
        return it->second;
    }

    std::map<std::string, PadraoRemoto> remotos_;
    // mutable so that the const nova_entrada can fill the cache.
    mutable std::map<std::string, platform::GlobPattern> globs_;
    const Capacidade& capacidade_;
    const ManifestosPermissao& manifestos_;
    TabelaPermissoes tabela_;
    std::vector<std::string> em_expansao_;  // the sets being expanded, outermost first
    std::uint64_t proxima_ref_escopo_ = 1;
};

}  // namespace

platform::Result<TabelaPermissoes> resolver_capacidade(const Capacidade& capacidade,
                                                       const ManifestosPermissao& manifestos) {
    // References are granted in the order of permissoes_concedidas, and that order fixes the entry
    // order and the scope references. The first error discards the partial table and is returned
    // alone.
    Resolucao resolucao(capacidade, manifestos);
    for (const std::string& referencia : capacidade.permissoes_concedidas) {
        // The empty group makes a bare identifier at the top level an error.
        platform::Result<void> concedido = resolucao.conceder(referencia, {});
        if (!concedido) {
            return concedido.error();
        }
    }
    return std::move(resolucao).tabela();
}
