/*
 * Copies the program's records into the platform's, field by field. Small converters for one item
 * each sit in the anonymous namespace, and converter_mapa applies one of them to every entry of a
 * keyed map. autoridade_de_comandos converts the manifests and the grant table before building the
 * authority from them. contexto_da_plataforma consumes a ContextoApp, moving out the members it
 * owns.
 */
#include "contexto/contexto_plataforma.h"

#include <utility>

namespace {

platform::WindowContent conteudo(const ConteudoJanela& c) {
    platform::WindowContent content;
    // Only url_externa gives external_url, and caminho_aplicativo gives app_path.
    content.kind = c.tipo == ConteudoJanela::Tipo::url_externa ? platform::WindowContent::Kind::external_url
                                                               : platform::WindowContent::Kind::app_path;
    // Path and URL are both copied whatever the kind, so the unused one passes through as it is.
    content.path = c.caminho;
    content.url = c.url;
    return content;
}

platform::PermissionSet conjunto(const ConjuntoPermissoes& c) {
    return {c.identificador_conjunto, c.descricao_conjunto, c.membros};
}

platform::Permission permissao(const Permissao& p) {
    // Commands and scope each become an allowed/denied pair, and the brace list is positional.
    return {p.identificador_permissao,
            {p.comandos.permitidos, p.comandos.negados},
            p.descricao_permissao,
            {p.escopo.permitidos, p.escopo.negados},
            p.plataformas,
            p.versao_permissao};
}

platform::CommandScope escopo(const Escopo& e) {
    return {e.permitidos, e.negados};
}

std::vector<platform::CommandGrant> concessoes(const std::vector<ConcessaoComando>& lista) {
    std::vector<platform::CommandGrant> grants;
    grants.reserve(lista.size());
    for (const auto& c : lista) {
        // The grant context carries only the remote flag, while the window and webview patterns
        // and the scope reference are copied unchanged.
        grants.push_back({{c.contexto.remoto}, c.padroes_janela, c.padroes_webview, c.ref_escopo});
    }
    return grants;
}

template <class Chave, class De, class Para, class Converter>
void converter_mapa(const std::map<Chave, De, std::less<>>& de, std::map<Chave, Para, std::less<>>& para,
                    Converter converter) {
    // emplace leaves a key already present in para untouched, so each key keeps the first value it
    // receives.
    for (const auto& [chave, valor] : de) {
        para.emplace(chave, converter(valor));
    }
}

}  // namespace

platform::WindowOptions opcoes_da_janela(const ConfigJanela& j) {
    // The brace list is positional, so this order must match what platform::WindowOptions takes.
    return {j.rotulo,
            conteudo(j.caminho_conteudo),
            j.centralizada,
            j.largura,
            j.altura,
            j.largura_minima,
            j.altura_minima,
            j.redimensionavel,
            j.maximizavel,
            j.minimizavel,
            j.fechavel,
            j.titulo_janela,
            j.visivel,
            j.decorada,
            j.argumentos_navegador,
            j.com_sombra};
}

platform::AppConfig configuracao_da_plataforma(const Configuracao& c) {
    platform::AppConfig config;
    config.product_name = c.nome_produto;
    config.version = c.versao;
    config.identifier = c.identificador;
    for (const auto& janela : c.janelas) {
        config.windows.push_back(opcoes_da_janela(janela));
    }
    // The base address becomes the frontend address that application paths are resolved against.
    config.frontend_url = c.endereco_base;
    config.global_api = c.expor_api_global;
    config.bundle_icons = c.icones_pacote;
    config.plugin_settings = c.atualizacao;
    return config;
}

platform::PermissionManifests manifestos_da_plataforma(const ManifestosPermissao& manifestos) {
    platform::PermissionManifests manifests;
    for (const auto& [grupo, m] : manifestos) {
        platform::PermissionManifest manifest;
        // Without a default set, the manifest keeps its default-constructed one.
        if (m.conjunto_padrao) {
            manifest.default_set = conjunto(*m.conjunto_padrao);
        }
        converter_mapa(m.permissoes, manifest.permissions, permissao);
        converter_mapa(m.conjuntos_extras, manifest.extra_sets, conjunto);
        manifest.global_scope_schema = m.esquema_escopo_global;
        manifests.emplace(grupo, std::move(manifest));
    }
    return manifests;
}

platform::GrantTable tabela_da_plataforma(const TabelaPermissoes& t) {
    platform::GrantTable table;
    converter_mapa(t.comandos_permitidos, table.allowed_commands, concessoes);
    converter_mapa(t.comandos_negados, table.denied_commands, concessoes);
    for (const auto& [ref, e] : t.escopos_comando) {
        table.command_scopes.emplace(ref, escopo(e));
    }
    converter_mapa(t.escopo_global, table.global_scopes, escopo);
    table.check_own_commands = t.conferir_comandos_proprios;
    return table;
}

platform::CommandAuthority autoridade_de_comandos(const ManifestosPermissao& manifestos,
                                                  const TabelaPermissoes& tabela) {
    // Both conversions run on every call, so the authority is built from platform records alone.
    return platform::build_command_authority(manifestos_da_plataforma(manifestos),
                                             tabela_da_plataforma(tabela));
}

// Takes the context by value so that the owned provider, command authority, application icon and
// script list can be moved out. The window and tray icons are copied, and the package info's
// string views become owned strings.
platform::AppContext contexto_da_plataforma(ContextoApp contexto) {
    const InfoPacote& info = contexto.info_pacote;
    return platform::AppContext{
        configuracao_da_plataforma(contexto.configuracao),
        {info.nome, info.versao_semantica, std::string(info.autores), std::string(info.descricao),
         std::string(info.nome_interno)},
        std::move(contexto.icone_aplicativo),
        contexto.icone_janela_padrao,
        contexto.icone_bandeja,
        std::move(contexto.autoridade_comandos),
        std::move(contexto.recursos),
        std::move(contexto.scripts_api_global),
    };
}
