/*
 * Builds the compiled-in configuration from the program's constants and the build-time settings.
 * montar_configuracao takes the main window from config_janela_principal and the updater object
 * from config_atualizacao, then parses the base address. If that address does not parse,
 * valor_ou_falha throws FalhaLiteral, which ends the building of the context.
 */
#include "contexto/configuracao.h"

#include "contexto/ajustes_build.h"
#include "contexto/falha_literal.h"

ConfigJanela config_janela_principal() {
    ConfigJanela janela;
    janela.rotulo = std::string(ROTULO_JANELA_CONFIG);
    // An application path with no URL: "index.html" is resolved against endereco_base, which
    // becomes the platform's frontend address.
    janela.caminho_conteudo = ConteudoJanela{ConteudoJanela::Tipo::caminho_aplicativo, "index.html", std::nullopt};
    janela.centralizada = true;
    janela.largura = 1280.0;
    janela.altura = 800.0;
    janela.largura_minima = 900.0;
    janela.altura_minima = 600.0;
    janela.redimensionavel = true;
    janela.maximizavel = true;
    janela.minimizavel = true;
    janela.fechavel = true;
    janela.titulo_janela = std::string(NOME_PRODUTO);
    // The window starts hidden, unlike the struct's default of true.
    janela.visivel = false;
    janela.decorada = true;
    janela.argumentos_navegador = std::string(ARGUMENTOS_NAVEGADOR);
    janela.com_sombra = true;
    return janela;
}

platform::Json config_atualizacao() {
    platform::Json objeto = platform::Json::object();
    objeto["endpoints"] = platform::Json::array({std::string(ajustes::ENDERECO_ATUALIZACAO)});
    objeto["pubkey"] = std::string(ajustes::CHAVE_PUBLICA);
    return objeto;
}

Configuracao montar_configuracao() {
    Configuracao c;
    c.nome_produto = std::string(NOME_PRODUTO);
    c.versao = std::string(VERSAO);
    c.identificador = std::string(IDENTIFICADOR);
    c.janelas.push_back(config_janela_principal());
    c.endereco_base = valor_ou_falha(platform::parse_url(ajustes::ENDERECO_BASE));
    c.expor_api_global = true;
    c.icones_pacote = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                       "icons/icon.ico"};
    // The key names the plug-in, and the whole map is handed over as the platform's plug-in
    // settings.
    c.atualizacao.emplace("updater", config_atualizacao());
    return c;
}
