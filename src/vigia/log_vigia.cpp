#include "vigia/log_vigia.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ctime>

namespace {

bool separador_windows(char c) {
    return c == '\\' || c == '/';
}

bool letra_ascii(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// One write of the whole buffer. A pipe whose reader has gone would raise SIGPIPE and
// end the process, so the signal is held back for this thread during the write and a
// SIGPIPE that the write itself raised is taken off again before it is let through.
void escrever_sem_sigpipe(int fd, std::string_view dados) {
    sigset_t so_sigpipe;
    sigemptyset(&so_sigpipe);
    sigaddset(&so_sigpipe, SIGPIPE);
    sigset_t pendentes;
    sigemptyset(&pendentes);
    sigpending(&pendentes);
    const bool ja_pendente = sigismember(&pendentes, SIGPIPE) == 1;
    sigset_t anterior;
    if (pthread_sigmask(SIG_BLOCK, &so_sigpipe, &anterior) != 0) {
        return;
    }
    const ssize_t escritos = ::write(fd, dados.data(), dados.size());
    if (escritos < 0 && errno == EPIPE && !ja_pendente) {
        const timespec zero{};
        while (sigtimedwait(&so_sigpipe, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &anterior, nullptr);
}

}  // namespace

double segundos_desde_epoca(std::optional<platform::Duration> desde_epoca) {
    if (!desde_epoca || *desde_epoca < platform::Duration::zero()) {
        return 0.0;
    }
    const auto ns = desde_epoca->count();
    const auto inteiros = ns / 1'000'000'000;
    const auto nanos = ns % 1'000'000'000;
    return static_cast<double>(inteiros) + static_cast<double>(nanos) / 1'000'000'000.0;
}

std::string formatar_segundos(double segundos) {
    // std::to_chars is exact and ignores the locale (a GTK program may switch
    // LC_NUMERIC to a comma).
    char buffer[400];
    auto [fim, erro] = std::to_chars(buffer, buffer + sizeof buffer, segundos, std::chars_format::fixed, 1);
    if (erro != std::errc()) {
        return "0.0";
    }
    return std::string(buffer, fim);
}

std::string montar_linha_vigia(std::optional<platform::Duration> desde_epoca, std::string_view mensagem) {
    std::string linha = "[vigia ";
    linha += formatar_segundos(segundos_desde_epoca(desde_epoca));
    linha += "] ";
    linha += mensagem;
    linha += '\n';
    return linha;
}

bool caminho_absoluto_windows(std::string_view caminho) {
    // "C:\" or "C:/".
    if (caminho.size() >= 3 && letra_ascii(caminho[0]) && caminho[1] == ':' &&
        separador_windows(caminho[2])) {
        return true;
    }
    if (caminho.size() < 2 || !separador_windows(caminho[0]) || !separador_windows(caminho[1])) {
        return false;
    }
    // Verbatim: spelled with backslashes only, "\\?\".
    if (caminho.substr(0, 4) == "\\\\?\\") {
        return true;
    }
    // Device: "\\.\" (either separator).
    if (caminho.size() >= 4 && caminho[2] == '.' && separador_windows(caminho[3])) {
        return true;
    }
    // UNC: "\\server\share", both parts non-empty.
    const std::string_view resto = caminho.substr(2);
    std::size_t fim_servidor = 0;
    while (fim_servidor < resto.size() && !separador_windows(resto[fim_servidor])) {
        ++fim_servidor;
    }
    if (fim_servidor == 0 || fim_servidor == resto.size()) {
        return false;
    }
    const std::size_t inicio_partilha = fim_servidor + 1;
    return inicio_partilha < resto.size() && !separador_windows(resto[inicio_partilha]);
}

bool caminho_absoluto_posix(std::string_view caminho) {
    return !caminho.empty() && caminho.front() == '/';
}

bool caminho_absoluto_do_sistema(std::string_view caminho) {
#ifdef _WIN32
    return caminho_absoluto_windows(caminho);
#else
    return caminho_absoluto_posix(caminho);
#endif
}

void log_vigia(std::string_view mensagem) {
    const char* valor = std::getenv(VARIAVEL_LOG_VIGIA);
    if (valor == nullptr) {
        return;
    }
    const std::string linha = montar_linha_vigia(platform::read_wall_clock_since_epoch(), mensagem);
    if (caminho_absoluto_do_sistema(valor)) {
        const int fd = ::open(valor, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            return;
        }
        escrever_sem_sigpipe(fd, linha);
        ::close(fd);
        return;
    }
    escrever_sem_sigpipe(STDERR_FILENO, linha);
}
