#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "common/expected.hpp"
#include "shell/services/semver.hpp"

namespace orvi::shell::services {
// The published update at "/updates/latest.json":
//   {"version", "notes"?, "pub_date"?, "platforms": {"<target>": {"url", "signature"}}}
// or the flat form with "url" and "signature" at the top level.
struct UpdateManifest {
  std::string version;
  Semver semver;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;  // base64 of a minisign ".sig" file
};

// The platform key this build looks for, e.g. "linux-x86_64".
std::string_view update_target();

expected<UpdateManifest, std::string> parse_update_manifest(std::string_view json_text,
                                                            std::string_view target);
}  // namespace orvi::shell::services
