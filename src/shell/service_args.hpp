#pragma once
#include <fmt/format.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/expected.hpp"

namespace orvi::shell {
// The one reader of a plug-in operation's argument object, for every service; its errors
// read like the bridge's own "invalid args" texts.
class ServiceArgs {
 public:
  ServiceArgs(std::string_view service, std::string_view operation, const nlohmann::json& args)
      : service_(service), operation_(operation), args_(args) {}

  std::string error(std::string_view key, std::string_view why) const {
    return fmt::format("invalid args `{}` for command `plugin:{}|{}`: {}", key, service_,
                       operation_, why);
  }

  expected<std::uint64_t, std::string> rid(std::string_view key = "rid") const {
    const auto* v = find(key);
    if (!v) return unexpected(error(key, fmt::format("missing field `{}`", key)));
    if (!v->is_number_integer() || v->get<std::int64_t>() < 0) {
      return unexpected(error(key, "expected a resource id"));
    }
    return v->get<std::uint64_t>();
  }

  expected<std::string, std::string> text(std::string_view key) const {
    const auto* v = find(key);
    if (!v) return unexpected(error(key, fmt::format("missing field `{}`", key)));
    if (!v->is_string()) return unexpected(error(key, "expected a string"));
    return v->get<std::string>();
  }

  // Absent or null gives nothing.
  expected<std::optional<std::string>, std::string> optional_text(std::string_view key) const {
    const auto* v = find(key);
    if (!v || v->is_null()) return std::optional<std::string>{};
    if (!v->is_string()) return unexpected(error(key, "expected a string"));
    return std::optional<std::string>(v->get<std::string>());
  }

  const nlohmann::json* find(std::string_view key) const { return member(args_, key); }

  // The member under `key` of an argument object; nothing when absent or not an object.
  static const nlohmann::json* member(const nlohmann::json& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(std::string(key));
    return it == args.end() ? nullptr : &*it;
  }

 private:
  std::string_view service_, operation_;
  const nlohmann::json& args_;
};
}  // namespace orvi::shell
