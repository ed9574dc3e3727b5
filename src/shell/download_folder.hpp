#pragma once
#include <optional>
#include <string>

namespace orvi::shell {
// The user's download folder as xdg-user-dir reads it: XDG_DOWNLOAD_DIR of
// `config_home`/user-dirs.dirs ("$HOME/…" or an absolute path), else `home`/Downloads.
std::string download_folder(const std::string& home, const std::string& config_home);

// Creates an empty file for a download in `folder` under `name`, or, when that name is
// taken, under the next free one as browsers number them ("twin (1).orvi.json"), so that no
// file is ever replaced. Answers the path made; nullopt when none could be made.
std::optional<std::string> reserve_download(const std::string& folder, const std::string& name);
}  // namespace orvi::shell
