#include "mundo_vigia.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "assets/textos.h"
#include "contexto/contexto_app.h"
#include "contexto/contexto_plataforma.h"
#include "lib.h"
#include "platform/services.h"
#include "shell/comandos.h"
#include "sim/pagina_velto.h"
#include "vigia/casca.h"
#include "vigia/log_vigia.h"
#include "vigia/sem_conexao.h"

namespace vigia_sim {

namespace {

LinhaLog ler_linha(const std::string& linha) {
    const std::string prefixo = "[vigia ";
    const auto fim = linha.find("] ");
    if (linha.rfind(prefixo, 0) != 0 || fim == std::string::npos) {
        return {-1, "(linha malformada) " + linha};
    }
    const std::string tempo = linha.substr(prefixo.size(), fim - prefixo.size());
    const auto ponto = tempo.find('.');
    if (ponto == std::string::npos || ponto + 2 != tempo.size()) {
        return {-1, "(tempo malformado) " + linha};
    }
    const std::int64_t inicio =
        std::chrono::duration_cast<std::chrono::seconds>(platform::sim::World::WALL_AT_START).count();
    const std::int64_t decimos =
        (std::stoll(tempo.substr(0, ponto)) - inicio) * 10 + (tempo[ponto + 1] - '0');
    return {decimos, linha.substr(fim + 2)};
}

std::string descrever(const std::vector<LinhaLog>& real, const std::vector<LinhaEsperada>& esperado) {
    std::ostringstream out;
    out << "\n  escrito:";
    for (const auto& l : real) {
        out << "\n    " << l.decimos / 10 << "." << l.decimos % 10 << " " << l.mensagem;
    }
    out << "\n  esperado:";
    for (const auto& l : esperado) {
        out << "\n    " << l.ms << " ms " << l.mensagem;
    }
    return out.str();
}

int valor_hex(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return c - 'a' + 10;
}

}  // namespace

::testing::AssertionResult log_confere(const std::vector<LinhaLog>& real,
                                       const std::vector<LinhaEsperada>& esperado) {
    if (real.size() != esperado.size()) {
        return ::testing::AssertionFailure()
               << real.size() << " linhas em vez de " << esperado.size() << descrever(real, esperado);
    }
    for (std::size_t i = 0; i < real.size(); ++i) {
        const bool mesmo_tempo = std::abs(real[i].decimos * 100 - esperado[i].ms) <= 50;
        if (real[i].mensagem != esperado[i].mensagem || !mesmo_tempo) {
            return ::testing::AssertionFailure() << "linha " << i << " difere" << descrever(real, esperado);
        }
    }
    return ::testing::AssertionSuccess();
}

LogEmArquivo::LogEmArquivo() {
    char modelo[] = "/tmp/sim_vigia_XXXXXX";
    if (::mkdtemp(modelo) == nullptr) {
        ADD_FAILURE() << "mkdtemp falhou";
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

std::vector<LinhaLog> LogEmArquivo::linhas() const {
    std::vector<LinhaLog> resultado;
    std::istringstream in(bruto());
    for (std::string linha; std::getline(in, linha);) {
        resultado.push_back(ler_linha(linha));
    }
    return resultado;
}

std::vector<LinhaLog> LogEmArquivo::linhas_com(const std::string& prefixo) const {
    std::vector<LinhaLog> resultado;
    for (auto& linha : linhas()) {
        if (linha.mensagem.rfind(prefixo, 0) == 0) {
            resultado.push_back(std::move(linha));
        }
    }
    return resultado;
}

std::vector<LinhaLog> LogEmArquivo::linhas_desde(std::int64_t ms) const {
    std::vector<LinhaLog> resultado;
    for (auto& linha : linhas()) {
        if (linha.decimos * 100 + 50 >= ms) {
            resultado.push_back(std::move(linha));
        }
    }
    return resultado;
}

platform::sim::PageModel paginas(bool vivas, platform::Duration carga) {
    return [vivas, carga](const platform::Url& url) {
        platform::sim::PageBehaviour comportamento;
        comportamento.load_time = carga;
        comportamento.hangs = !vivas && (url.scheme == "http" || url.scheme == "https");
        return comportamento;
    };
}

std::string pagina_da_url(const platform::Url& url) {
    const std::string href = platform::url_href(url);
    if (href.rfind(PREFIXO_URL_DADOS, 0) != 0) {
        ADD_FAILURE() << "not the offline page: " << href.substr(0, 60);
        return {};
    }
    std::string pagina;
    for (std::size_t i = PREFIXO_URL_DADOS.size(); i < href.size(); ++i) {
        if (href[i] == '%' && i + 2 < href.size()) {
            pagina.push_back(static_cast<char>(valor_hex(href[i + 1]) * 16 + valor_hex(href[i + 2])));
            i += 2;
        } else {
            pagina.push_back(href[i]);
        }
    }
    return pagina;
}

std::string alvo_do_link(const std::string& pagina) {
    const std::string abre = "<a href=\"";
    const auto inicio = pagina.find(abre);
    const auto fim = pagina.find('"', inicio + abre.size());
    if (inicio == std::string::npos || fim == std::string::npos) {
        ADD_FAILURE() << "no link in the page";
        return {};
    }
    std::string alvo = pagina.substr(inicio + abre.size(), fim - inicio - abre.size());
    // The entities the page may hold, in the order that undoes the escaping.
    alvo = substituir_todos(alvo, "&gt;", ">");
    alvo = substituir_todos(alvo, "&lt;", "<");
    alvo = substituir_todos(alvo, "&quot;", "\"");
    return substituir_todos(alvo, "&amp;", "&");
}

MundoVigia::MundoVigia() {
    mundo.set_watchdog(std::chrono::milliseconds(60000));
    pagina_velto::instalar(mundo);
}

void MundoVigia::iniciar() {
    auto construido = construir_aplicativo();
    ASSERT_TRUE(construido.ok()) << construido.error().text;
    app.emplace(std::move(*construido));
    mundo.start(*app);
}

void MundoVigia::iniciar_montado(const std::string& rotulo, bool com_vigia) {
    auto builder = platform::create_app_builder();
    if (com_vigia) {
        platform::register_shared_state<Vigia>(builder, std::make_shared<Vigia>());
    }
    platform::add_plugin(builder, platform::prepare_notification_plugin());
    platform::add_plugin(builder, platform::prepare_opener_plugin());
    auto casca = platform::create_plugin_builder(std::string(NOME_PLUGIN_CASCA));
    platform::set_plugin_init_script(casca, std::string(assets::SCRIPT_CASCA),
                                     platform::InitScriptKind::main_frame);
    platform::set_navigation_hook(casca, ao_navegar);
    platform::set_page_load_hook(casca, ao_carregar_pagina);
    platform::add_plugin(builder, platform::finish_plugin(std::move(casca)));
    platform::set_command_handler(builder, despachar_comandos);

    ContextoApp contexto = montar_contexto(RecursosEmbutidos{});
    for (auto& janela : contexto.configuracao.janelas) {
        janela.rotulo = rotulo;
    }
    auto construido =
        platform::build_application(std::move(builder), contexto_da_plataforma(std::move(contexto)));
    ASSERT_TRUE(construido.ok()) << construido.error().text;
    app.emplace(std::move(*construido));
    mundo.start(*app);
}

std::shared_ptr<Vigia> MundoVigia::vigia() const {
    return platform::look_up_shared_state<Vigia>(handle());
}

void MundoVigia::ate(std::int64_t ms) {
    mundo.run_until(instante_ms(ms));
}

std::int64_t ms_desde_inicio(platform::Instant instante) {
    return (instante.ns - platform::sim::World::START.ns) / 1'000'000;
}

platform::Instant instante_ms(std::int64_t ms) {
    return platform::sim::World::START + std::chrono::milliseconds(ms);
}

std::int64_t ms_de(std::optional<platform::Instant> instante) {
    return instante ? ms_desde_inicio(*instante) : -1;
}

std::int64_t MundoVigia::agora_ms() const {
    return ms_desde_inicio(mundo.now());
}

std::vector<std::int64_t> MundoVigia::sondagens() const {
    std::vector<std::int64_t> resultado;
    for (const auto& avaliacao : mundo.evaluations()) {
        if (pagina_velto::e_sonda(avaliacao.script)) {
            resultado.push_back(ms_desde_inicio(avaliacao.at));
        }
    }
    return resultado;
}

std::vector<platform::sim::NavigationRecord> MundoVigia::registros_de_navegacao() const {
    const auto janela = mundo.window(std::string(ROTULO_JANELA_PRINCIPAL));
    return janela ? janela->navigations : std::vector<platform::sim::NavigationRecord>{};
}

std::vector<std::string> MundoVigia::navegacoes() const {
    std::vector<std::string> resultado;
    for (const auto& navegacao : registros_de_navegacao()) {
        const std::string href = navegacao.url.scheme == "data" ? "data:" : platform::url_href(navegacao.url);
        resultado.push_back(std::to_string(ms_desde_inicio(navegacao.at)) + " " + href +
                            (navegacao.allowed ? "" : " (cancelada)"));
    }
    return resultado;
}

}  // namespace vigia_sim
