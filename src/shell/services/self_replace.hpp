#pragma once
#include <string>
#include <string_view>

#include "common/expected.hpp"

namespace orvi::shell::services {
// The running program's own executable (the target of /proc/self/exe).
expected<std::string, std::string> own_executable_path();

// Replaces `target` with `contents` so that at every moment the path holds either the old
// file or the complete new one: written beside it, flushed, given the old file's mode and
// renamed over it. On failure the old file is untouched and no temporary file is left.
expected<void, std::string> replace_file_atomically(const std::string& target,
                                                    std::string_view contents);
}  // namespace orvi::shell::services
