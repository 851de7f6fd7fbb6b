// Recording the page's signal, waiting for it, and where reloads lead, with the real
// shell parts on virtual time. The configured window is labelled "outra" and its pages
// run no shell script, so nothing signals or checks by itself.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "contexto/ajustes_build.h"
#include "mundo_vigia.h"
#include "vigia/sinal.h"
#include "vigia/verificacao.h"

namespace {

using namespace vigia_sim;

const std::string REMOTO{ajustes::ENDERECO_BASE};

platform::Url url(const std::string& texto) {
    auto lido = platform::parse_url(texto);
    EXPECT_TRUE(lido.ok()) << texto;
    return lido.ok() ? lido.value() : platform::Url{};
}

platform::sim::PageModel paginas_mudas() {
    return [](const platform::Url&) {
        platform::sim::PageBehaviour pagina;
        pagina.load_time = 400ms;
        pagina.runs_init_scripts = false;
        return pagina;
    };
}

template <class T>
void envenenar(Trava<T>& trava) {
    try {
        auto guarda = trava.travar();
        throw std::runtime_error("falha segurando a trava");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(trava.envenenada());
}

class Sinal : public ::testing::Test {
protected:
    void SetUp() override { iniciar(true); }
    void iniciar(bool com_vigia) {
        m.mundo.set_page_model(paginas_mudas());
        m.iniciar_montado("outra", com_vigia);
        m.ate(1000);
    }
    void registrar(const std::string& endereco) {
        m.na_ui([&] { registrar_sinal(m.handle(), endereco); });
    }
    [[nodiscard]] std::int64_t ultimo_sinal_ms() const { return ms_de(*m.vigia()->ultimo_sinal.travar()); }
    [[nodiscard]] std::optional<platform::Url> ultimo_endereco() const {
        return *m.vigia()->ultimo_endereco.travar();
    }
    [[nodiscard]] std::string destino_texto() const { return platform::url_href(destino(m.handle())); }

    MundoVigia m;
};

TEST_F(Sinal, RecordsOnlyAbsoluteAddressesOfTheRemoteOriginAndLogsThemAsReceived) {
    struct Caso {
        const char* endereco;
        const char* guardado;  // nullptr: dropped without a trace
    };
    const Caso casos[] = {
        {"https://velto.tarvo.example/tarefas?id=3#c", "https://velto.tarvo.example/tarefas?id=3#c"},
        {"HTTPS://VELTO.tarvo.example:443/a", "https://velto.tarvo.example/a"},
        {"https://ana:x@velto.tarvo.example/", "https://ana:x@velto.tarvo.example/"},
        {"/tarefas", nullptr},
        {"", nullptr},
        {"não é endereço", nullptr},
        {"http://velto.tarvo.example/", nullptr},
        {"https://app.velto.tarvo.example/", nullptr},
        {"https://velto.tarvo.example:8443/", nullptr},
        {"data:text/html,oi", nullptr},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.endereco);
        m.ate(m.agora_ms() + 1000);
        const std::int64_t sinal_antes = ultimo_sinal_ms();
        const auto endereco_antes = ultimo_endereco();
        const std::size_t linhas_antes = m.log.linhas().size();
        registrar(caso.endereco);
        const auto linhas = m.log.linhas();
        if (caso.guardado != nullptr) {
            EXPECT_EQ(ultimo_sinal_ms(), m.agora_ms());
            EXPECT_EQ(ultimo_endereco(), url(caso.guardado));
            ASSERT_EQ(linhas.size(), linhas_antes + 1);
            EXPECT_EQ(linhas.back().mensagem, std::string("sinal da página: ") + caso.endereco);
        } else {
            EXPECT_EQ(ultimo_sinal_ms(), sinal_antes);
            EXPECT_EQ(ultimo_endereco(), endereco_antes);
            EXPECT_EQ(linhas.size(), linhas_antes);
        }
    }
}

TEST_F(Sinal, APoisonedSignalLockStillLetsTheAddressAndTheLogThrough) {
    envenenar(m.vigia()->ultimo_sinal);
    registrar(REMOTO + "a");
    EXPECT_EQ(ultimo_endereco(), url(REMOTO + "a"));
    EXPECT_EQ(m.log.linhas().back().mensagem, "sinal da página: " + REMOTO + "a");
    // A wait counts the poisoned field as no signal and runs its whole time.
    const std::int64_t inicio = m.agora_ms();
    EXPECT_FALSE(esperar_sinal(m.handle(), instante_ms(0), 1s));
    EXPECT_EQ(m.agora_ms() - inicio, 1000);
}

TEST_F(Sinal, APoisonedAddressLockStillLetsTheSignalAndTheLogThrough) {
    registrar(REMOTO + "antes");
    envenenar(m.vigia()->ultimo_endereco);
    m.ate(3000);
    registrar(REMOTO + "depois");
    EXPECT_EQ(ultimo_sinal_ms(), 3000);
    EXPECT_EQ(m.log.linhas().back().mensagem, "sinal da página: " + REMOTO + "depois");
    // The poisoned address is not used: reloads lead to the remote address.
    EXPECT_EQ(destino_texto(), REMOTO);
}

TEST_F(Sinal, WaitingSeesSignalsAtOrAfterItsStartAndLooksBeforeEachDeadlineTest) {
    registrar(REMOTO);
    const std::int64_t registrado = m.agora_ms();
    // A signal at exactly the start counts; with no time given it is still looked at.
    EXPECT_TRUE(esperar_sinal(m.handle(), instante_ms(registrado), platform::Duration::zero()));
    EXPECT_EQ(m.agora_ms(), registrado);

    m.ate(registrado + 1000);
    struct Caso {
        platform::Duration prazo;
        std::int64_t decorrido_ms;  // the pass that finds the deadline passed
    };
    const Caso casos[] = {{0s, 0}, {250ms, 250}, {2s, 2000}, {1100ms, 1250}, {10ms, 250}};
    for (const auto& caso : casos) {
        const std::int64_t inicio = m.agora_ms();
        // The signal lies before this wait's start: it never counts.
        EXPECT_FALSE(esperar_sinal(m.handle(), instante_ms(inicio), caso.prazo));
        EXPECT_EQ(m.agora_ms() - inicio, caso.decorrido_ms) << caso.prazo.count() << " ns";
    }
}

TEST_F(Sinal, TheProbesResultCountsOnlyWhenItIsExactlyOneJsonString) {
    struct Caso {
        const char* json;
        const char* registrado;  // nullptr: ignored
    };
    const Caso casos[] = {
        {"\"https://velto.tarvo.example/a\"", "https://velto.tarvo.example/a"},
        {" \t\r\n\"https://velto.tarvo.example/b\"\n ", "https://velto.tarvo.example/b"},
        {"\"https:\\/\\/velto.tarvo.example\\/c\\u00e3\"", "https://velto.tarvo.example/cã"},
        {"null", nullptr},
        {"42", nullptr},
        {"true", nullptr},
        {"[\"https://velto.tarvo.example/\"]", nullptr},
        {"{\"endereco\":\"https://velto.tarvo.example/\"}", nullptr},
        {"\"https://velto.tarvo.example/\" \"x\"", nullptr},
        {"\"https://velto.tarvo.example/\"x", nullptr},
        {"\"https://velto.tarvo.example/", nullptr},
        {"", nullptr},
        // A string that is no address of the remote origin is dropped by the recording.
        {"\"about:blank\"", nullptr},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.json);
        m.ate(m.agora_ms() + 1000);
        const std::size_t linhas_antes = m.log.linhas().size();
        const std::int64_t sinal_antes = ultimo_sinal_ms();
        m.na_ui([&] { ao_resultado_sinal(m.handle(), caso.json); });
        const auto linhas = m.log.linhas();
        if (caso.registrado != nullptr) {
            ASSERT_EQ(linhas.size(), linhas_antes + 1);
            EXPECT_EQ(linhas.back().mensagem, std::string("sinal da página: ") + caso.registrado);
            EXPECT_EQ(ultimo_sinal_ms(), m.agora_ms());
        } else {
            EXPECT_EQ(linhas.size(), linhas_antes);
            EXPECT_EQ(ultimo_sinal_ms(), sinal_antes);
        }
    }
}

TEST_F(Sinal, DestinoIsTheLastSignallingAddressWithoutItsQuery) {
    EXPECT_EQ(destino_texto(), REMOTO);
    registrar(REMOTO + "tarefas?id=3&x=1#com?ent");
    EXPECT_EQ(destino_texto(), REMOTO + "tarefas#com?ent");
    registrar(REMOTO + "painel?aba=2");
    EXPECT_EQ(destino_texto(), REMOTO + "painel");
    // A signal from elsewhere changes nothing.
    registrar("https://example.com/");
    EXPECT_EQ(destino_texto(), REMOTO + "painel");
    // A stored address that no longer belongs to the remote origin is not followed.
    *m.vigia()->ultimo_endereco.travar() = url("https://example.com/x?y#z");
    EXPECT_EQ(destino_texto(), REMOTO);
}

TEST_F(Sinal, TheLoadingMarkIsReplacedBySetsAndEmptiedByClears) {
    auto marca = [&] { return ms_de(*m.vigia()->carregando_desde.travar()); };
    // The window's first navigation set it at 0; no "main" load cleared it.
    EXPECT_EQ(marca(), 0);
    m.na_ui([&] { marcar_carregando(m.handle(), false); });
    EXPECT_EQ(marca(), -1);
    m.na_ui([&] { marcar_carregando(m.handle(), false); });
    EXPECT_EQ(marca(), -1);
    m.ate(2000);
    m.na_ui([&] { marcar_carregando(m.handle(), true); });
    m.ate(3000);
    m.na_ui([&] { marcar_carregando(m.handle(), true); });
    EXPECT_EQ(marca(), 3000);
}

class SemVigia : public Sinal {
protected:
    void SetUp() override { iniciar(false); }
};

TEST_F(SemVigia, EveryAccessIsSkippedButTheSignalIsStillLogged) {
    ASSERT_EQ(m.vigia(), nullptr);
    registrar(REMOTO + "x");
    EXPECT_EQ(m.log.linhas().back().mensagem, "sinal da página: " + REMOTO + "x");
    EXPECT_EQ(destino_texto(), REMOTO);

    // The wait runs its whole time; the load wait does not wait at all.
    std::int64_t inicio = m.agora_ms();
    EXPECT_FALSE(esperar_sinal(m.handle(), instante_ms(0), 2s));
    EXPECT_EQ(m.agora_ms() - inicio, 2000);
    inicio = m.agora_ms();
    esperar_carregamento(m.handle());
    EXPECT_EQ(m.agora_ms(), inicio);

    // No check starts (one would end at once with "página viva": there is no "main").
    m.na_ui([&] {
        marcar_carregando(m.handle(), true);
        iniciar_vigia(m.handle(), platform::Duration::zero());
    });
    m.ate(m.agora_ms() + 10000);
    EXPECT_TRUE(m.log.linhas_com("página viva").empty());
}

}  // namespace
