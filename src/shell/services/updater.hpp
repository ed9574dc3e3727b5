#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "common/expected.hpp"
#include "shell/services/http_transfer.hpp"
#include "shell/services/update_manifest.hpp"

namespace orvi::shell::services {
struct UpdaterConfig {
  std::string endpoint;    // HTTPS URL of the manifest
  std::string public_key;  // base64 of a minisign ".pub" file; empty: updates are off
  std::string current_version;
  std::string target;        // the platforms key, e.g. "linux-x86_64"
  std::string install_path;  // the file an update replaces; empty: our own executable
  TransportOverrides overrides;
};

// This platform's target; the endpoint, key and version come from the application's
// configuration when the service starts.
UpdaterConfig default_updater_config();

struct DownloadEvents {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> progress;
  std::function<void()> finished;
};

// The file an update would replace (`install_path`, else our own executable, links
// resolved), or the text saying why it cannot: a program under /usr (not /usr/local) is the
// package manager's; one whose file or folder this user cannot write is whoever installed
// it's. Contacts nothing.
expected<std::string, std::string> replaceable_program(const std::string& install_path);

// Blocking steps, run on a worker thread. Every failure is a text and leaves the installed
// program as it was.
class Updater {
 public:
  explicit Updater(UpdaterConfig config);
  // A newer published version, or nothing (204, or not newer than ours).
  expected<std::optional<UpdateManifest>, std::string> check(std::stop_token stop = {}) const;
  // Downloads the update, verifies its signature against our key, then replaces the program.
  expected<void, std::string> download_and_install(const UpdateManifest& update,
                                                   const DownloadEvents& events,
                                                   std::stop_token stop = {}) const;
  const UpdaterConfig& config() const { return config_; }

 private:
  TransferOptions transfer_options() const;
  UpdaterConfig config_;
};
}  // namespace orvi::shell::services
