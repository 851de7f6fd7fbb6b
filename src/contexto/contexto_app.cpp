/*
 * Assembles the ContextoApp once per start from the configuration, the package information, the
 * permission grants, the default icon and the global page scripts. The manifests are built first
 * because both the capability resolution and the command authority read them. A version,
 * capability or pattern that fails throws FalhaLiteral through valor_ou_falha.
 */
#include "contexto/contexto_app.h"

#include "assets/textos.h"
#include "contexto/ajustes_build.h"
#include "contexto/configuracao.h"
#include "contexto/contexto_plataforma.h"
#include "contexto/falha_literal.h"
#include "contexto/permissoes.h"
#include "contexto/recursos.h"

namespace {

platform::Image icone_padrao() {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(assets::ICONE_32_RGBA.data());
    // At 4 bytes per RGBA pixel, 32 x 32 x 4 = 4,096, the size of the embedded icon.
    return platform::Image{std::span<const std::uint8_t>(bytes, assets::ICONE_32_RGBA.size()), 32, 32};
}

}  // namespace

ContextoApp montar_contexto(RecursosEmbutidos recursos) {
    Configuracao configuracao = montar_configuracao();
    auto provedor = provedor_recursos(recursos);

    InfoPacote info;
    info.nome = std::string(NOME_PRODUTO);
    info.versao_semantica = valor_ou_falha(platform::parse_version(std::string(VERSAO)));
    info.autores = "";
    info.descricao = "";
    info.nome_interno = "velto";

    ManifestosPermissao manifestos = montar_manifestos();
    TabelaPermissoes tabela =
        valor_ou_falha(resolver_capacidade(capacidade_do_programa(ajustes::ORIGEM_REMOTA), manifestos));
    platform::CommandAuthority autoridade = autoridade_de_comandos(manifestos, tabela);

    // The fields are filled in order: nullopt for the application icon, then the default window
    // icon, then nullopt for the tray icon. The core API script comes before the four plug-ins'
    // additions.
    return ContextoApp{
        std::move(configuracao),
        std::move(info),
        std::nullopt,
        icone_padrao(),
        std::nullopt,
        std::move(autoridade),
        std::move(provedor),
        std::vector<std::string_view>{assets::GLOBAL_API_CORE, assets::GLOBAL_API_AUTOSTART,
                                      assets::GLOBAL_API_NOTIFICATION, assets::GLOBAL_API_OPENER,
                                      assets::GLOBAL_API_UPDATER},
    };
}
