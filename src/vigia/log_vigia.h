// The watchdog's diagnostic log: off unless "VELTO_VIGIA_LOG" is set. Each line is
// "[vigia <seconds since the Unix epoch, one decimal>] <message>" and a line feed,
// appended to the file the variable names when it is an absolute path, else written
// to standard error. The variable is read anew for every line; no failure reaches the
// caller.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

inline constexpr const char* VARIAVEL_LOG_VIGIA = "VELTO_VIGIA_LOG";

void log_vigia(std::string_view mensagem);

// ---- the pieces of a line and of the choice of its destination ----

// Whole seconds plus nanoseconds over 10^9, as a double; 0.0 for a clock before the
// epoch (nothing).
double segundos_desde_epoca(std::optional<platform::Duration> desde_epoca);
// Fixed notation with exactly one decimal, nearest to the exact value of the double
// (a tie goes to the even digit), independent of the locale: 0.25 gives "0.2".
std::string formatar_segundos(double segundos);
// The whole line, line feed included.
std::string montar_linha_vigia(std::optional<platform::Duration> desde_epoca, std::string_view mensagem);

// Absolute in the Windows sense: a drive letter, ':' and a separator ("C:\", "c:/");
// a UNC path with server and share; a device path ("\\.\"); a verbatim path ("\\?\").
// Rooted paths without a drive, drive-relative paths, relative paths and the empty
// text are not.
bool caminho_absoluto_windows(std::string_view caminho);
// Absolute in the POSIX sense: begins with '/'.
bool caminho_absoluto_posix(std::string_view caminho);
// The rule of the system the program runs on.
bool caminho_absoluto_do_sistema(std::string_view caminho);
