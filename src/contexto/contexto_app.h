// The application context: everything, besides the builder steps of start-up, that the
// platform needs to build the application. Built once per start from constants.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/assets.h"
#include "platform/command_authority.h"
#include "platform/image.h"
#include "platform/json.h"
#include "platform/updater/semver.h"
#include "platform/url/url.h"

// What a window opens: a path inside the application (resolved against the frontend
// address) or an outside URL.
struct ConteudoJanela {
    enum class Tipo { caminho_aplicativo, url_externa };
    Tipo tipo = Tipo::caminho_aplicativo;
    std::string caminho;  // for caminho_aplicativo
    std::optional<platform::Url> url;
    bool operator==(const ConteudoJanela&) const = default;
};

struct ConfigJanela {
    std::string rotulo;
    ConteudoJanela caminho_conteudo;
    bool centralizada = false;
    double largura = 800.0;
    double altura = 600.0;
    std::optional<double> largura_minima;
    std::optional<double> altura_minima;
    bool redimensionavel = true;
    bool maximizavel = true;
    bool minimizavel = true;
    bool fechavel = true;
    std::string titulo_janela;
    bool visivel = true;
    bool decorada = true;
    std::optional<std::string> argumentos_navegador;
    bool com_sombra = true;
    bool operator==(const ConfigJanela&) const = default;
};

struct Configuracao {
    std::string nome_produto;
    std::string versao;
    std::string identificador;
    std::vector<ConfigJanela> janelas;
    std::optional<platform::Url> endereco_base;
    bool expor_api_global = false;
    std::vector<std::string> icones_pacote;
    // Plug-in settings: plug-in name to its JSON settings object.
    std::unordered_map<std::string, platform::Json> atualizacao;
    bool operator==(const Configuracao&) const = default;
};

struct InfoPacote {
    std::string nome;
    platform::SemanticVersion versao_semantica;
    std::string_view autores;
    std::string_view descricao;
    std::string_view nome_interno;
    bool operator==(const InfoPacote&) const = default;
};

// The embedded page files: none (every page comes from the remote address).
struct RecursosEmbutidos {};

struct ContextoApp {
    Configuracao configuracao;
    InfoPacote info_pacote;
    std::optional<std::vector<std::uint8_t>> icone_aplicativo;
    std::optional<platform::Image> icone_janela_padrao;
    std::optional<platform::Image> icone_bandeja;
    platform::CommandAuthority autoridade_comandos;
    std::unique_ptr<platform::AssetProvider> recursos;
    std::optional<std::vector<std::string_view>> scripts_api_global;
};

// Builds the whole context from the program's constants; a literal that does not parse
// or a pattern that does not compile throws (the context thread then fails).
ContextoApp montar_contexto(RecursosEmbutidos recursos);
