/*
 * Builds watchdog log lines from the wall clock and sends each one either to a file or to standard
 * error. The choice depends on whether the environment variable holds an absolute path by the
 * running system's rule. Time conversion, formatting, line assembly and path classification are
 * separate pure functions that log_vigia chains. Only log_vigia reads the environment and the
 * clock.
 */
#include "vigia/log_vigia.h"

#include <charconv>
#include <cstdlib>

#include "platform/raw_output.h"

namespace {

bool separador_windows(char c) {
    return c == '\\' || c == '/';
}

bool letra_ascii(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

double segundos_desde_epoca(std::optional<platform::Duration> desde_epoca) {
    if (!desde_epoca || *desde_epoca < platform::Duration::zero()) {
        return 0.0;
    }
    const auto ns = desde_epoca->count();
    // Splitting before converting keeps the sub-second part exact: a count near 1.7e18 ns is
    // beyond a double's 53-bit mantissa, so converting the whole count first would round away
    // nanoseconds.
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
    // Every remaining absolute form starts with two separators; "\\" alone passes this test, fails
    // the verbatim and device tests, and is rejected by the UNC test because resto is empty.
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
    // An empty server ("\\/x": resto "/x", server ends at 0) or a server with no separator after
    // it ("\\srv") is not absolute.
    if (fim_servidor == 0 || fim_servidor == resto.size()) {
        return false;
    }
    const std::size_t inicio_partilha = fim_servidor + 1;
    // For "\\srv\sh": resto is "srv\sh", the server ends at 3, the share starts at 4 with 's', so
    // true; "\\srv\" gives resto "srv\" and index 4 is past the end, so false.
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
    // An empty value counts as set but is not absolute, so lines then go to standard error.
    const char* valor = std::getenv(VARIAVEL_LOG_VIGIA);
    if (valor == nullptr) {
        return;
    }
    const std::string linha = montar_linha_vigia(platform::read_wall_clock_since_epoch(), mensagem);
    if (caminho_absoluto_do_sistema(valor)) {
        platform::append_to_file(valor, linha);
        return;
    }
    platform::write_to_standard_error(linha);
}
