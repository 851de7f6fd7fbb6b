// Writes that neither allocate nor raise a signal: for reports made while memory has run
// out, and for the diagnostic log, whose reader may have gone. Each write is one call of
// the system with the whole text; what it cannot write is dropped.
#pragma once

#include <string_view>

namespace platform {

// To the process's standard error; a missing standard error (a program of the graphical
// subsystem started without one, a closed pipe) drops the text.
void write_to_standard_error(std::string_view text) noexcept;
// Appended to the file at `path` (an absolute path of this system), created when missing.
void append_to_file(const char* path, std::string_view text) noexcept;

}  // namespace platform
