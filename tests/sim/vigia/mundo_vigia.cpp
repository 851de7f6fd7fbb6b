#include "mundo_vigia.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "contexto/contexto_app.h"
#include "lib.h"
#include "platform/services.h"
#include "assets/textos.h"
#include "shell/comandos.h"
#include "vigia/casca.h"
#include "vigia/log_vigia.h"

namespace vigia_sim {

namespace {

// "[vigia 1767225614.2] voltou" -> "14.2 voltou".
std::string relativa(const std::string& linha) {
    const std::string prefixo = "[vigia ";
    const auto fim = linha.find("] ");
    if (linha.rfind(prefixo, 0) != 0 || fim == std::string::npos) {
        return "?? " + linha;
    }
    const std::string tempo = linha.substr(prefixo.size(), fim - prefixo.size());
    const auto ponto = tempo.find('.');
    const std::int64_t inteiros = std::stoll(tempo.substr(0, ponto));
    const std::int64_t inicio =
        std::chrono::duration_cast<std::chrono::seconds>(platform::sim::World::WALL_AT_START).count();
    return std::to_string(inteiros - inicio) + tempo.substr(ponto) + " " + linha.substr(fim + 2);
}

}  // namespace

LogEmArquivo::LogEmArquivo() {
    char modelo[] = "/tmp/sim_vigia_XXXXXX";
    if (::mkdtemp(modelo) == nullptr) {
        ADD_FAILURE() << "mkdtemp";
    }
    pasta_ = modelo;
    arquivo_ = pasta_ + "/vigia.log";
    if (const char* valor = std::getenv(VARIAVEL_LOG_VIGIA)) {
        anterior_ = valor;
    }
    ::setenv(VARIAVEL_LOG_VIGIA, arquivo_.c_str(), 1);
}

LogEmArquivo::~LogEmArquivo() {
    if (anterior_) {
        ::setenv(VARIAVEL_LOG_VIGIA, anterior_->c_str(), 1);
    } else {
        ::unsetenv(VARIAVEL_LOG_VIGIA);
    }
    std::error_code erro;
    std::filesystem::remove_all(pasta_, erro);
}

std::string LogEmArquivo::bruto() const {
    std::ifstream in(arquivo_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> LogEmArquivo::linhas() const {
    std::vector<std::string> resultado;
    std::istringstream in(bruto());
    for (std::string linha; std::getline(in, linha);) {
        resultado.push_back(relativa(linha));
    }
    return resultado;
}

std::vector<std::string> LogEmArquivo::linhas_com(const std::string& prefixo) const {
    std::vector<std::string> resultado;
    for (const auto& linha : linhas()) {
        const auto espaco = linha.find(' ');
        if (linha.compare(espaco + 1, prefixo.size(), prefixo) == 0) {
            resultado.push_back(linha);
        }
    }
    return resultado;
}

platform::sim::PageModel paginas(bool vivas, platform::Duration carga) {
    return [vivas, carga](const platform::Url& url) {
        platform::sim::PageBehaviour comportamento;
        comportamento.load_time = carga;
        const bool web = url.scheme == "http" || url.scheme == "https";
        comportamento.hangs = web && !vivas;
        return comportamento;
    };
}

MundoVigia::MundoVigia() { mundo.set_watchdog(std::chrono::milliseconds(60000)); }

void MundoVigia::iniciar() {
    auto construido = construir_aplicativo();
    ASSERT_TRUE(construido.ok()) << construido.error().text;
    app.emplace(std::move(*construido));
    mundo.start(*app);
}

void MundoVigia::iniciar_sem_janela_principal() {
    auto builder = platform::create_app_builder();
    platform::register_shared_state<Vigia>(builder, std::make_shared<Vigia>());
    platform::add_plugin(builder, platform::prepare_notification_plugin());
    platform::add_plugin(builder, platform::prepare_opener_plugin());
    auto casca = platform::create_plugin_builder(std::string(NOME_PLUGIN_CASCA));
    platform::set_plugin_init_script(casca, std::string(assets::SCRIPT_CASCA), platform::InitScriptKind::main_frame);
    platform::set_navigation_hook(casca, ao_navegar);
    platform::set_page_load_hook(casca, ao_carregar_pagina);
    platform::add_plugin(builder, platform::finish_plugin(std::move(casca)));
    platform::set_command_handler(builder, despachar_comandos);

    ContextoApp contexto = montar_contexto(RecursosEmbutidos{});
    for (auto& janela : contexto.configuracao.janelas) {
        janela.rotulo = "outra";
    }
    auto construido = platform::build_application(std::move(builder), std::move(contexto));
    ASSERT_TRUE(construido.ok()) << construido.error().text;
    app.emplace(std::move(*construido));
    mundo.start(*app);
}

std::shared_ptr<Vigia> MundoVigia::vigia() const { return platform::look_up_shared_state<Vigia>(handle()); }

std::int64_t ms_desde_inicio(platform::Instant instante) {
    return (instante.ns - platform::sim::World::START.ns) / 1'000'000;
}

std::int64_t MundoVigia::agora_ms() const { return ms_desde_inicio(mundo.now()); }

std::vector<std::int64_t> MundoVigia::sondagens() const {
    std::vector<std::int64_t> resultado;
    for (const auto& avaliacao : mundo.evaluations()) {
        if (avaliacao.is_probe) {
            resultado.push_back(ms_desde_inicio(avaliacao.at));
        }
    }
    return resultado;
}

std::vector<std::string> MundoVigia::navegacoes() const {
    std::vector<std::string> resultado;
    const auto janela = mundo.window(std::string(ROTULO_JANELA_PRINCIPAL));
    if (!janela) {
        return resultado;
    }
    for (const auto& navegacao : janela->navigations) {
        const std::string href = navegacao.url.scheme == "data" ? "data:" : platform::url_href(navegacao.url);
        resultado.push_back(std::to_string(ms_desde_inicio(navegacao.at)) + " " + href +
                            (navegacao.allowed ? "" : " (cancelada)"));
    }
    return resultado;
}

}  // namespace vigia_sim
