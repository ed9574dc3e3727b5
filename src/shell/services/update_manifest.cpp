/*
 * Turns update manifest JSON into an UpdateManifest for one platform target. The top-level
 * "version" must be non-empty and parse as semver, while "notes" and "pub_date" are optional
 * texts. "url" and "signature" come from platforms[target] when "platforms" exists, otherwise from
 * the top level. Every failure comes back as error text.
 */
#include "shell/services/update_manifest.hpp"

#include <nlohmann/json.hpp>

namespace orvi::shell::services {
namespace {
using nlohmann::json;

// An optional text member: absent or null gives nothing; any other non-text is an error.
expected<std::optional<std::string>, std::string> optional_text(const json& object,
                                                                const char* key) {
  auto it = object.find(key);
  // A null member counts the same as an absent one.
  if (it == object.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return unexpected(std::string("\"") + key + "\" is not a text");
  return std::optional<std::string>(it->get<std::string>());
}

expected<std::string, std::string> required_text(const json& object, const char* key,
                                                 std::string_view where) {
  auto it = object.find(key);
  // An empty string counts as missing, just like an absent member or a non-string.
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    return unexpected(std::string("\"") + key + "\" is missing" + std::string(where));
  }
  return it->get<std::string>();
}
}  // namespace

// The target key is fixed at compile time from the architecture macros. Other architectures get
// "linux-unknown".
std::string_view update_target() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#else
  return "linux-unknown";
#endif
}

expected<UpdateManifest, std::string> parse_update_manifest(std::string_view json_text,
                                                            std::string_view target) {
  // With exceptions off, invalid JSON gives a discarded value instead of throwing.
  json doc = json::parse(json_text.begin(), json_text.end(), nullptr, false);
  if (doc.is_discarded()) return unexpected(std::string("the manifest is not JSON"));
  if (!doc.is_object()) return unexpected(std::string("the manifest is not a JSON object"));

  UpdateManifest m;
  auto version = required_text(doc, "version", "");
  if (!version) return unexpected(version.error());
  m.version = *version;
  auto semver = parse_semver(m.version);
  if (!semver) return unexpected(semver.error());
  m.semver = std::move(*semver);
  auto notes = optional_text(doc, "notes");
  if (!notes) return unexpected(notes.error());
  m.notes = std::move(*notes);
  auto date = optional_text(doc, "pub_date");
  if (!date) return unexpected(date.error());
  m.pub_date = std::move(*date);

  const json* entry = &doc;
  std::string where;
  // Once "platforms" exists, a missing or non-object entry for the target is an error; the parser
  // does not fall back to a top-level url.
  if (auto platforms = doc.find("platforms"); platforms != doc.end()) {
    if (!platforms->is_object()) return unexpected(std::string("\"platforms\" is not an object"));
    auto it = platforms->find(std::string(target));
    if (it == platforms->end() || !it->is_object()) {
      return unexpected("the manifest has no update for " + std::string(target));
    }
    entry = &*it;
    where = " for " + std::string(target);
  }
  // where names the target in the error, for example "\"url\" is missing for linux-x86_64";
  // without platforms it is empty.
  auto url = required_text(*entry, "url", where);
  if (!url) return unexpected(url.error());
  auto signature = required_text(*entry, "signature", where);
  if (!signature) return unexpected(signature.error());
  m.url = std::move(*url);
  m.signature = std::move(*signature);
  return m;
}
}  // namespace orvi::shell::services
