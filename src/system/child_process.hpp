#pragma once
// Windows process creation with captured output, for the "tasklist" query.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"

namespace orvi::system {
struct ProgramOutput {
  std::string out;
  std::string err;
  unsigned long exit_code = 0;
};

// One argument as the Windows command-line rules read it back unchanged (CommandLineToArgvW
// and the C runtime's parser): quoted when empty or holding blanks or quotes, backslashes
// doubled where a quote follows them.
std::wstring quote_argument(std::wstring_view argument);

// The program file for a name without a folder, searched as a process started by name
// would be, less the working folder (a file planted there must not run): our own folder,
// the system folder, the Windows folder, then PATH. ".exe" is added to a name without one.
expected<std::wstring, std::string> find_program(std::wstring_view name);

// Starts `program` (a file path) with the arguments and creation flags, standard input
// empty, both outputs through pipes; reads both to their end and waits for the exit. A
// program still running at the limit is ended and counts as failed.
expected<ProgramOutput, std::string> run_captured(const std::wstring& program,
                                                  const std::vector<std::wstring>& arguments,
                                                  unsigned long creation_flags,
                                                  std::chrono::milliseconds limit);

// How long "tasklist" may take before the window-title query gives up on it.
inline constexpr std::chrono::milliseconds kTasklistLimit{10000};
}  // namespace orvi::system
