#include "vigia/log_vigia.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <locale>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(LinhaDoLog, WritesSecondsWithOneDecimalRoundedFromTheExactDouble) {
    struct Caso {
        std::optional<platform::Duration> desde_epoca;
        const char* esperado;
    };
    const Caso casos[] = {
        {0ns, "[vigia 0.0] m\n"},
        // Exact ties go to the even digit.
        {250ms, "[vigia 0.2] m\n"},
        {750ms, "[vigia 0.8] m\n"},
        // 123.46 lies just below its decimal text but still rounds up.
        {123'460ms, "[vigia 123.5] m\n"},
        // 0.35 and 0.15 lie just below, 0.45 and 0.05 just above: no naive half-up.
        {350ms, "[vigia 0.3] m\n"},
        {150ms, "[vigia 0.1] m\n"},
        {450ms, "[vigia 0.5] m\n"},
        {50ms, "[vigia 0.1] m\n"},
        {59'990ms, "[vigia 60.0] m\n"},
        {1'767'225'600s + 123'456'789ns, "[vigia 1767225600.1] m\n"},
        // Plain notation for large values too, never an exponent.
        {std::chrono::duration_cast<platform::Duration>(std::chrono::hours(24 * 365 * 200)),
         "[vigia 6307200000.0] m\n"},
        // A clock before the epoch.
        {std::nullopt, "[vigia 0.0] m\n"},
        {-5s, "[vigia 0.0] m\n"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(montar_linha_vigia(caso.desde_epoca, "m"), caso.esperado)
            << (caso.desde_epoca ? caso.desde_epoca->count() : -1) << " ns";
    }
}

// A GTK program takes the user's locale, LC_NUMERIC included; the seconds keep their
// point under a locale that writes a decimal comma.
TEST(LinhaDoLog, WritesThePointUnderACommaDecimalLocale) {
    const std::string anterior = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "pt_BR.UTF-8"), nullptr)
        << "the locale pt_BR.UTF-8 is missing (scripts/setup)";
    const std::locale global_anterior = std::locale::global(std::locale("pt_BR.UTF-8"));
    char amostra[16];
    std::snprintf(amostra, sizeof amostra, "%.1f", 1234.5);
    std::ostringstream fluxo;
    fluxo << std::fixed << std::setprecision(1) << 1234.5;
    const std::string linhas[] = {montar_linha_vigia(123'460ms, "m"),
                                  montar_linha_vigia(1'767'225'600s, "m")};
    std::locale::global(global_anterior);
    std::setlocale(LC_ALL, anterior.c_str());

    // The locale really is one of a decimal comma, for C and C++ formatting alike.
    EXPECT_STREQ(amostra, "1234,5");
    EXPECT_EQ(fluxo.str(), "1.234,5");
    EXPECT_EQ(linhas[0], "[vigia 123.5] m\n");
    EXPECT_EQ(linhas[1], "[vigia 1767225600.0] m\n");
}

TEST(LinhaDoLog, KeepsTheMessageBytesAsTheyAre) {
    EXPECT_EQ(montar_linha_vigia(1s, "navegando: data:(página de sem conexão)"),
              "[vigia 1.0] navegando: data:(página de sem conexão)\n");
    EXPECT_EQ(montar_linha_vigia(1s, ""), "[vigia 1.0] \n");
    EXPECT_EQ(montar_linha_vigia(1s, std::string_view("a\xff{}", 4)), "[vigia 1.0] a\xff{}\n");
}

TEST(DestinoDoLog, AbsolutePathsInTheWindowsSense) {
    struct Caso {
        const char* caminho;
        bool absoluto;
    };
    const Caso casos[] = {
        {"C:\\logs\\vigia.log", true},
        {"c:/logs/vigia.log", true},
        {"Z:\\", true},
        {"\\\\servidor\\partilha\\vigia.log", true},
        {"\\\\servidor\\partilha", true},
        {"//servidor/partilha/vigia.log", true},
        {"\\\\.\\COM1", true},
        {"//./pipe/vigia", true},
        {"\\\\?\\C:\\logs\\vigia.log", true},
        {"\\\\?\\", true},
        // Rooted without a drive.
        {"\\logs\\vigia.log", false},
        {"/logs/vigia.log", false},
        // Drive-relative.
        {"C:vigia.log", false},
        {"C:", false},
        // A drive needs a letter.
        {"1:\\logs", false},
        // UNC without a share, or with an empty server.
        {"\\\\servidor", false},
        {"\\\\servidor\\", false},
        {"\\\\\\partilha", false},
        {"\\\\", false},
        {"vigia.log", false},
        {".\\vigia.log", false},
        {"..\\vigia.log", false},
        {"", false},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(caminho_absoluto_windows(caso.caminho), caso.absoluto) << caso.caminho;
    }
}

TEST(DestinoDoLog, AbsolutePathsInThePosixSense) {
    struct Caso {
        const char* caminho;
        bool absoluto;
    };
    const Caso casos[] = {
        {"/tmp/vigia.log", true},
        {"/", true},
        {"//host/x", true},
        {"vigia.log", false},
        {"./vigia.log", false},
        {"../vigia.log", false},
        {"~/vigia.log", false},
        {"C:\\vigia.log", false},
        {"", false},
        {" /tmp/vigia.log", false},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(caminho_absoluto_posix(caso.caminho), caso.absoluto) << caso.caminho;
    }
#ifndef _WIN32
    EXPECT_TRUE(caminho_absoluto_do_sistema("/tmp/vigia.log"));
    EXPECT_FALSE(caminho_absoluto_do_sistema("C:\\vigia.log"));
#endif
}

// A wall clock under the test's control that counts its readings.
class RelogioDeParede final : public platform::Clock {
public:
    platform::Instant now() override { return platform::real_clock().now(); }
    void sleep(platform::Duration d) override { platform::real_clock().sleep(d); }
    std::optional<platform::Duration> wall_since_epoch() override {
        ++leituras;
        return parede;
    }

    std::optional<platform::Duration> parede = 1'767'225'600s + 250ms;
    std::atomic<int> leituras{0};
};

// Sends standard error to a file for as long as it lives.
class CapturaStderr {
public:
    explicit CapturaStderr(const fs::path& arquivo) : arquivo_(arquivo) {
        ::fflush(stderr);
        salvo_ = ::dup(STDERR_FILENO);
        const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~CapturaStderr() { restaurar(); }
    std::string texto() {
        restaurar();
        std::ifstream in(arquivo_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    void restaurar() {
        if (salvo_ >= 0) {
            ::dup2(salvo_, STDERR_FILENO);
            ::close(salvo_);
            salvo_ = -1;
        }
    }
    fs::path arquivo_;
    int salvo_ = -1;
};

std::string ler_arquivo(const fs::path& caminho) {
    std::ifstream in(caminho, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class LogVigia : public ::testing::Test {
protected:
    void SetUp() override {
        char modelo[] = "/tmp/log_vigia_XXXXXX";
        ASSERT_NE(::mkdtemp(modelo), nullptr);
        pasta_ = modelo;
        if (const char* antes = std::getenv(VARIAVEL_LOG_VIGIA)) {
            valor_anterior_ = antes;
        }
        ::unsetenv(VARIAVEL_LOG_VIGIA);
        pasta_anterior_ = fs::current_path();
        relogio_anterior_ = platform::install_clock(&relogio_);
    }
    void TearDown() override {
        platform::install_clock(relogio_anterior_);
        fs::current_path(pasta_anterior_);
        if (valor_anterior_) {
            ::setenv(VARIAVEL_LOG_VIGIA, valor_anterior_->c_str(), 1);
        } else {
            ::unsetenv(VARIAVEL_LOG_VIGIA);
        }
        fs::remove_all(pasta_);
    }
    static void apontar_log(const std::string& valor) { ::setenv(VARIAVEL_LOG_VIGIA, valor.c_str(), 1); }

    fs::path pasta_;
    RelogioDeParede relogio_;

private:
    std::optional<std::string> valor_anterior_;
    fs::path pasta_anterior_;
    platform::Clock* relogio_anterior_ = nullptr;
};

TEST_F(LogVigia, AnAbsolutePathGetsTheFileCreatedThenAppendedWithLfOnly) {
    const fs::path arquivo = pasta_ / "vigia.log";
    apontar_log(arquivo.string());
    log_vigia("página viva");
    EXPECT_EQ(ler_arquivo(arquivo), "[vigia 1767225600.2] página viva\n");
    relogio_.parede = 1'767'225'601s + 750ms;
    log_vigia("voltou");
    EXPECT_EQ(ler_arquivo(arquivo), "[vigia 1767225600.2] página viva\n[vigia 1767225601.8] voltou\n");
}

TEST_F(LogVigia, AnExistingFileIsNeverTruncated) {
    const fs::path arquivo = pasta_ / "vigia.log";
    std::ofstream(arquivo, std::ios::binary) << "linha de antes\n";
    apontar_log(arquivo.string());
    log_vigia("voltou");
    EXPECT_EQ(ler_arquivo(arquivo), "linha de antes\n[vigia 1767225600.2] voltou\n");
}

TEST_F(LogVigia, TheVariableIsReadAnewForEveryLine) {
    const fs::path primeiro = pasta_ / "primeiro.log";
    const fs::path segundo = pasta_ / "segundo.log";
    apontar_log(primeiro.string());
    log_vigia("um");
    apontar_log(segundo.string());
    log_vigia("dois");
    EXPECT_EQ(ler_arquivo(primeiro), "[vigia 1767225600.2] um\n");
    EXPECT_EQ(ler_arquivo(segundo), "[vigia 1767225600.2] dois\n");
}

TEST_F(LogVigia, APathThatIsNotUtf8IsUsedByItsBytes) {
    const std::string nome = "vigia-\xff\xfe.log";
    const std::string arquivo = pasta_.string() + "/" + nome;
    apontar_log(arquivo);
    log_vigia("voltou");
    EXPECT_EQ(ler_arquivo(arquivo), "[vigia 1767225600.2] voltou\n");
}

TEST_F(LogVigia, ARelativeNameGoesToStandardErrorAndCreatesNoFile) {
    fs::current_path(pasta_);
    apontar_log("vigia.log");
    CapturaStderr captura(pasta_ / ".." / (pasta_.filename().string() + ".stderr"));
    log_vigia("navegando: https://velto.tarvo.example/");
    const std::string saida = captura.texto();
    fs::remove(pasta_ / ".." / (pasta_.filename().string() + ".stderr"));
    EXPECT_EQ(saida, "[vigia 1767225600.2] navegando: https://velto.tarvo.example/\n");
    EXPECT_TRUE(fs::is_empty(pasta_));
}

TEST_F(LogVigia, TheEmptyValueGoesToStandardError) {
    apontar_log("");
    CapturaStderr captura(pasta_ / "stderr");
    log_vigia("voltou");
    EXPECT_EQ(captura.texto(), "[vigia 1767225600.2] voltou\n");
}

TEST_F(LogVigia, AFolderThatDoesNotExistWritesNothingAnywhere) {
    apontar_log((pasta_ / "nao-existe" / "vigia.log").string());
    CapturaStderr captura(pasta_ / "stderr");
    log_vigia("voltou");
    EXPECT_EQ(captura.texto(), "");
    EXPECT_FALSE(fs::exists(pasta_ / "nao-existe"));
}

TEST_F(LogVigia, UnsetWritesNothingAndReadsNoClock) {
    CapturaStderr captura(pasta_ / "stderr");
    log_vigia("voltou");
    EXPECT_EQ(captura.texto(), "");
    EXPECT_EQ(relogio_.leituras.load(), 0);
    apontar_log("");
    log_vigia("voltou");
    EXPECT_EQ(relogio_.leituras.load(), 1);
}

TEST_F(LogVigia, AWallClockBeforeTheEpochGivesZero) {
    relogio_.parede = std::nullopt;
    const fs::path arquivo = pasta_ / "vigia.log";
    apontar_log(arquivo.string());
    log_vigia("voltou");
    EXPECT_EQ(ler_arquivo(arquivo), "[vigia 0.0] voltou\n");
}

TEST_F(LogVigia, AStandardErrorWithNoReaderIsNoFailure) {
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    ::close(tubo[0]);
    ::fflush(stderr);
    const int salvo = ::dup(STDERR_FILENO);
    ::dup2(tubo[1], STDERR_FILENO);
    ::close(tubo[1]);
    apontar_log("");
    // Without care this write raises SIGPIPE and ends the test binary.
    log_vigia("voltou");
    ::dup2(salvo, STDERR_FILENO);
    ::close(salvo);
    // Nothing left behind: no SIGPIPE pending, and the signal no longer held back.
    sigset_t pendentes;
    sigemptyset(&pendentes);
    sigpending(&pendentes);
    EXPECT_EQ(sigismember(&pendentes, SIGPIPE), 0);
    sigset_t mascara;
    pthread_sigmask(SIG_BLOCK, nullptr, &mascara);
    EXPECT_EQ(sigismember(&mascara, SIGPIPE), 0);
}

}  // namespace
