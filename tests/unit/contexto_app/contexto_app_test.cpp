/*
 * Builds the application context from an empty RecursosEmbutidos and checks it against the values
 * compiled into the program: configuration, package info, icons, assets, global API scripts and
 * the command authority. Each test assembles its own context through montar_contexto. The last
 * test checks that two assemblies compare equal and list the granted commands in the same order.
 */
#include <gtest/gtest.h>

#include "assets/textos.h"
#include "contexto/ajustes_build.h"
#include "contexto/contexto_app.h"

namespace {

TEST(ContextoApp, ConfigurationHoldsTheCompiledInValues) {
    ContextoApp c = montar_contexto(RecursosEmbutidos{});
    const Configuracao& cfg = c.configuracao;
    EXPECT_EQ(cfg.nome_produto, "Velto");
    EXPECT_EQ(cfg.versao, "0.2.6");
    EXPECT_EQ(cfg.identificador, "com.tarvo.app");
    ASSERT_TRUE(cfg.endereco_base.has_value());
    // Serialization ends the base address with "/". The following length check (8 + 19 + 1 = 28)
    // pins the exact text.
    EXPECT_EQ(platform::serialize_url(*cfg.endereco_base), "https://velto.tarvo.example/");
    EXPECT_EQ(platform::serialize_url(*cfg.endereco_base).size(), 28u);
    EXPECT_TRUE(cfg.expor_api_global);
    EXPECT_EQ(cfg.icones_pacote, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                            "icons/128x128@2x.png", "icons/icon.icns",
                                                            "icons/icon.ico"}));

    ASSERT_EQ(cfg.janelas.size(), 1u);
    const ConfigJanela& j = cfg.janelas[0];
    EXPECT_EQ(j.rotulo, "main");
    EXPECT_EQ(j.caminho_conteudo.tipo, ConteudoJanela::Tipo::caminho_aplicativo);
    EXPECT_EQ(j.caminho_conteudo.caminho, "index.html");
    EXPECT_TRUE(j.centralizada);
    EXPECT_EQ(j.largura, 1280.0);
    EXPECT_EQ(j.altura, 800.0);
    EXPECT_EQ(j.largura_minima, 900.0);
    EXPECT_EQ(j.altura_minima, 600.0);
    EXPECT_TRUE(j.redimensionavel && j.maximizavel && j.minimizavel && j.fechavel && j.decorada && j.com_sombra);
    EXPECT_EQ(j.titulo_janela, "Velto");
    // The window starts hidden.
    EXPECT_FALSE(j.visivel);
    ASSERT_TRUE(j.argumentos_navegador.has_value());
    EXPECT_EQ(*j.argumentos_navegador,
              "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --disable-quic");
    // The length pins the browser argument string, so that an invisible change such as added
    // whitespace also fails.
    EXPECT_EQ(j.argumentos_navegador->size(), 77u);

    ASSERT_EQ(cfg.atualizacao.size(), 1u);
    const platform::Json& updater = cfg.atualizacao.at("updater");
    ASSERT_TRUE(updater.is_object());
    EXPECT_EQ(updater.size(), 2u);
    // "endpoints" is the first key in the object's iteration order, and there are only two keys.
    EXPECT_EQ(updater.begin().key(), "endpoints");
    ASSERT_EQ(updater.at("endpoints").size(), 1u);
    EXPECT_EQ(updater.at("endpoints")[0], "https://velto.tarvo.example/updates/velto/latest.json");
    EXPECT_EQ(updater.at("endpoints")[0].get<std::string>().size(), 53u);
    // The public key is checked only by its length.
    EXPECT_EQ(updater.at("pubkey").get<std::string>().size(), 152u);
}

TEST(ContextoApp, PackageIconsAssetsAndScripts) {
    ContextoApp c = montar_contexto(RecursosEmbutidos{});
    EXPECT_EQ(c.info_pacote.nome, "Velto");
    EXPECT_EQ(c.info_pacote.versao_semantica, (platform::SemanticVersion{0, 2, 6, {}, {}}));
    EXPECT_EQ(c.info_pacote.autores, "");
    EXPECT_EQ(c.info_pacote.descricao, "");
    EXPECT_EQ(c.info_pacote.nome_interno, "velto");

    EXPECT_FALSE(c.icone_aplicativo.has_value());
    EXPECT_FALSE(c.icone_bandeja.has_value());
    ASSERT_TRUE(c.icone_janela_padrao.has_value());
    EXPECT_EQ(c.icone_janela_padrao->width, 32u);
    EXPECT_EQ(c.icone_janela_padrao->height, 32u);
    // 4096 bytes = 32 × 32 pixels × 4 RGBA bytes.
    EXPECT_EQ(c.icone_janela_padrao->rgba.size(), 4096u);
    // The image refers to the program's constant bytes instead of copying them.
    EXPECT_EQ(static_cast<const void*>(c.icone_janela_padrao->rgba.data()),
              static_cast<const void*>(assets::ICONE_32_RGBA.data()));

    // With an empty RecursosEmbutidos, the assets hold nothing even after prepare: no file,
    // nothing to iterate and no CSP hashes.
    ASSERT_TRUE(c.recursos);
    c.recursos->prepare();
    EXPECT_FALSE(c.recursos->get("index.html").has_value());
    EXPECT_TRUE(c.recursos->iterate().empty());
    EXPECT_TRUE(c.recursos->csp_hashes("index.html").empty());

    ASSERT_TRUE(c.scripts_api_global.has_value());
    EXPECT_EQ(*c.scripts_api_global,
              (std::vector<std::string_view>{assets::GLOBAL_API_CORE, assets::GLOBAL_API_AUTOSTART,
                                             assets::GLOBAL_API_NOTIFICATION, assets::GLOBAL_API_OPENER,
                                             assets::GLOBAL_API_UPDATER}));
    // 113 allowed commands, the same count as the program's own resolved table.
    EXPECT_EQ(c.autoridade_comandos.manifests().size(), 14u);
    EXPECT_EQ(c.autoridade_comandos.table().allowed_commands.size(), 113u);
}

TEST(ContextoApp, TwoAssembliesAreEqual) {
    ContextoApp a = montar_contexto(RecursosEmbutidos{});
    ContextoApp b = montar_contexto(RecursosEmbutidos{});
    EXPECT_EQ(a.configuracao, b.configuracao);
    EXPECT_EQ(a.info_pacote, b.info_pacote);
    EXPECT_EQ(a.icone_janela_padrao, b.icone_janela_padrao);
    EXPECT_EQ(a.autoridade_comandos, b.autoridade_comandos);
    EXPECT_EQ(a.scripts_api_global, b.scripts_api_global);
    // Map entries in the same order, not just the same set.
    auto ka = a.autoridade_comandos.table().allowed_commands.begin();
    auto kb = b.autoridade_comandos.table().allowed_commands.begin();
    for (; ka != a.autoridade_comandos.table().allowed_commands.end(); ++ka, ++kb) {
        EXPECT_EQ(ka->first, kb->first);
    }
}

}  // namespace
