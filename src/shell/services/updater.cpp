/*
 * Decides whether this copy of the program may replace itself, asks an update endpoint whether a
 * newer version is published, and downloads, verifies and installs that version.
 * `replaceable_program` runs first in both `check` and `download_and_install`, so a copy that
 * cannot replace itself is neither offered an update nor changed by one. `check` validates the
 * key, endpoint and own version before any request, then keeps only a manifest strictly newer than
 * the running version. `download_and_install` holds the whole download in memory and verifies its
 * minisign signature before anything is written. Both requests use the same HTTPS-only transfer
 * options.
 */
#include "shell/services/updater.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "shell/services/minisign.hpp"
#include "shell/services/self_replace.hpp"
#include "shell/services/url_scope.hpp"

namespace orvi::shell::services {
namespace {
// Any 2xx counts; `check` handles 204 before it gets here, because 204 means "no update" and not a
// manifest.
bool success(long status) {
  return status >= 200 && status < 300;
}

// A view of the string's bytes with no copy, valid only while `s` lives and is unchanged.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Examples: "prog" gives ".", "/prog" gives "/", and "/opt/x/prog" gives "/opt/x".
std::string parent_dir(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}
}  // namespace

expected<std::string, std::string> replaceable_program(const std::string& install_path) {
  std::string path = install_path;
  // An empty `install_path` means the running executable itself.
  if (path.empty()) {
    auto own = own_executable_path();
    if (!own) return unexpected(own.error());
    path = *own;
  }
  char resolved[PATH_MAX];
  // Links are resolved, so a link in a user folder that points into /usr/bin is judged, and
  // written, as the /usr/bin file. If realpath fails, the path stays as given and the access
  // checks below decide.
  if (::realpath(path.c_str(), resolved) != nullptr) path = resolved;
  // The system's program folders are the package manager's, even for a user (root) who could
  // write there; anywhere else the update needs to write the file's folder and the file itself.
  const std::string folder = parent_dir(path);
  // The exact folders cover only their direct children, while the /usr/lib/ and /usr/libexec/
  // prefixes cover any depth. So /usr/lib/app/bin/x is managed, but /usr/local/bin/x and
  // /usr/bin/sub/x are not.
  bool managed = folder == "/usr/bin" || folder == "/usr/sbin" || folder == "/usr/games" ||
                 folder == "/bin" || folder == "/sbin" || folder.starts_with("/usr/lib/") ||
                 folder.starts_with("/usr/libexec/");
  if (managed) {
    return unexpected(fmt::format(
        "updates come from the system's package manager: this copy ({}) is installed for the "
        "whole system and cannot replace itself",
        path));
  }
  // Anywhere else (/usr/local/bin, /opt) no package manager knows the copy: whoever put it
  // there updates it.
  if (::access(path.c_str(), W_OK) != 0 || ::access(folder.c_str(), W_OK | X_OK) != 0) {
    // Reached when the file is not writable, or its folder is not both writable and searchable,
    // because putting a new file in place needs both.
    return unexpected(fmt::format(
        "this copy ({}) cannot update itself: this user may not replace it; ask whoever "
        "installed it to update it, or install a copy in a folder of your own",
        path));
  }
  // The resolved path, which `download_and_install` passes to the atomic replace.
  return path;
}

// Only the target is set here; the endpoint, key and version stay empty until the service's start
// fills them.
UpdaterConfig default_updater_config() {
  UpdaterConfig config;
  config.target = std::string(update_target());
  return config;
}

Updater::Updater(UpdaterConfig config) : config_(std::move(config)) {}

// `check_url` holds every request to HTTPS. The 1 GiB (1 << 30) body limit applies because the
// whole program is kept in memory for verification.
TransferOptions Updater::transfer_options() const {
  TransferOptions o;
  o.check_url = check_https_only;
  o.protocols = "https";
  o.max_body = 1ull << 30;
  o.overrides = config_.overrides;
  return o;
}

expected<std::optional<UpdateManifest>, std::string> Updater::check(std::stop_token stop) const {
  if (auto program = replaceable_program(config_.install_path); !program)
    return unexpected(program.error());
  // Without a key no update could ever be verified; say so before asking the server.
  if (config_.public_key.empty())
    return unexpected(std::string("no updater public key is configured"));
  if (config_.endpoint.empty()) return unexpected(std::string("no update endpoint is configured"));
  // The key is parsed only to reject a bad key before contacting the server;
  // `download_and_install` parses it again.
  if (auto key = parse_minisign_public_key(config_.public_key); !key) {
    return unexpected("the updater public key is not valid: " + key.error());
  }
  auto current = parse_semver(config_.current_version);
  if (!current) return unexpected("the program's own version is not valid: " + current.error());

  HttpRequest request{"GET", config_.endpoint, {{"Accept", "application/json"}}, std::nullopt};
  auto response = http_transfer(std::move(request), transfer_options(), stop);
  if (!response) return unexpected("update check failed: " + response.error());
  // 204 means nothing is published for us, which is not an error.
  if (response->status == 204) return std::optional<UpdateManifest>{};
  if (!success(response->status)) {
    return unexpected(fmt::format("update check failed: the server answered {}", response->status));
  }
  auto manifest = parse_update_manifest(response->body, config_.target);
  if (!manifest) return unexpected("the update manifest is not valid: " + manifest.error());
  // The download uses the same HTTPS-only check, so a manifest whose URL would be refused is
  // reported now instead of being offered.
  if (auto url = check_https_only(manifest->url); !url) {
    return unexpected("the update manifest is not valid: " + url.error());
  }
  // Equal or older means no update. For example, a published 1.2.0 against a running 1.2.0
  // compares as 0.
  if (compare_semver(manifest->semver, *current) <= 0) return std::optional<UpdateManifest>{};
  return std::optional<UpdateManifest>(std::move(*manifest));
}

expected<void, std::string> Updater::download_and_install(const UpdateManifest& update,
                                                          const DownloadEvents& events,
                                                          std::stop_token stop) const {
  // Checked again, because time may have passed since `check` and the file or its permissions may
  // have changed.
  auto target = replaceable_program(config_.install_path);
  if (!target) return unexpected(target.error());
  auto key = parse_minisign_public_key(config_.public_key);
  if (!key) return unexpected("the updater public key is not valid: " + key.error());
  // The key and signature are parsed before the download, so a malformed signature costs no
  // transfer.
  auto signature = parse_minisign_signature(update.signature);
  if (!signature) return unexpected("the update's signature is not valid: " + signature.error());

  auto options = transfer_options();
  // The caller's callbacks are handed straight to the transfer; `finished` is called only after a
  // 2xx answer.
  options.on_start = events.started;
  options.on_chunk = events.progress;
  auto response = http_transfer(HttpRequest{"GET", update.url, {}, std::nullopt}, options, stop);
  if (!response) return unexpected("update download failed: " + response.error());
  if (!success(response->status)) {
    return unexpected(
        fmt::format("update download failed: the server answered {}", response->status));
  }
  // Finished fires before verification, so it means "downloaded", not "installed".
  if (events.finished) events.finished();

  // The signature covers the exact bytes that are about to be written; only when it verifies does
  // the replace run.
  if (auto verified = verify_minisign(*key, *signature, bytes_of(response->body)); !verified) {
    return unexpected("the update was not installed: " + verified.error());
  }
  if (auto replaced = replace_file_atomically(*target, response->body); !replaced) {
    return unexpected("the update was not installed: " + replaced.error());
  }
  return {};
}
}  // namespace orvi::shell::services
