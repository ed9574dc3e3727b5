#pragma once
#include <string>
#include <string_view>

#include "common/expected.hpp"

namespace orvi::shell {
// The user's download folder: XDG_DOWNLOAD_DIR as GLib reads the user's folders, else
// ~/Downloads.
std::string download_folder();

// The name the page gave a download in its address's fragment ("#save-as=" and the name,
// percent-encoded), since the web view's suggested name drops a leading dot; else `suggested`.
std::string download_name(std::string_view uri, std::string_view suggested);

// Creates an empty file for a download in `folder` under `name`, or, when that name is
// taken, under the next free one as browsers number them ("twin (1).orvi.json"), so that no
// file is ever replaced. Answers the path made, or why none could be, in the user's words.
expected<std::string, std::string> reserve_download(const std::string& folder,
                                                    const std::string& name);

// Why a download the web view began into `folder` could not be written, in the user's words:
// from the folder's file system when it is full or read-only, else the web view's `detail`.
std::string download_failure_reason(const std::string& folder, std::string_view detail);
}  // namespace orvi::shell
