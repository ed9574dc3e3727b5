/*
 * Converts the page's ActivityPayload into a DiscordActivity and writes that activity as JSON.
 * build_discord_activity drops empty texts through set_text, builds the asset, timestamp and party
 * objects only when something in them is set, and keeps at most two usable buttons via
 * build_activity_buttons. to_json then writes only the members that are present, through put.
 */
#include "discord/discord_activity.hpp"

namespace orvi::discord {
namespace {
using nlohmann::json;

template <class T>
void put(json& object, const char* key, const std::optional<T>& value) {
  // An absent optional writes no key at all, not a null.
  if (value) object[key] = *value;
}

std::optional<std::string> set_text(const std::optional<std::string>& text) {
  // An empty text is treated the same as an absent one.
  if (text && !text->empty()) return text;
  return std::nullopt;
}
}  // namespace

json to_json(const DiscordActivity& a) {
  json out = json::object();
  if (a.assets) {
    json assets = json::object();
    put(assets, "large_image", a.assets->large_image);
    put(assets, "large_text", a.assets->large_text);
    put(assets, "small_image", a.assets->small_image);
    put(assets, "small_text", a.assets->small_text);
    out["assets"] = std::move(assets);
  }
  if (!a.buttons.empty()) {
    json buttons = json::array();
    for (const auto& b : a.buttons) buttons.push_back({{"label", b.label}, {"url", b.url}});
    out["buttons"] = std::move(buttons);
  }
  put(out, "details", a.details);
  if (a.party) {
    json party = json::object();
    put(party, "id", a.party->id);
    // The size is written as a two-element array, current then maximum.
    if (a.party->size) party["size"] = {(*a.party->size)[0], (*a.party->size)[1]};
    out["party"] = std::move(party);
  }
  if (a.secrets) {
    json secrets = json::object();
    put(secrets, "join", a.secrets->join);
    put(secrets, "match", a.secrets->match);
    put(secrets, "spectate", a.secrets->spectate);
    out["secrets"] = std::move(secrets);
  }
  put(out, "state", a.state);
  if (a.timestamps) {
    json timestamps = json::object();
    put(timestamps, "end", a.timestamps->end);
    put(timestamps, "start", a.timestamps->start);
    out["timestamps"] = std::move(timestamps);
  }
  put(out, "type", a.type);
  return out;
}

std::vector<std::pair<std::string_view, std::string_view>> build_activity_buttons(
    const std::vector<ActivityButton>& buttons) {
  std::vector<std::pair<std::string_view, std::string_view>> selected;
  for (const auto& b : buttons) {
    // Only kept buttons count toward the two: for (empty label, x), (a, y), (b, z), (c, w) the
    // result is a and b.
    if (selected.size() == 2) break;
    if (!b.label.empty() && !b.url.empty()) selected.emplace_back(b.label, b.url);
  }
  return selected;
}

DiscordActivity build_discord_activity(const ActivityPayload& p) {
  DiscordActivity a;
  a.details = set_text(p.details);
  a.state = set_text(p.state);
  DiscordAssets assets{set_text(p.large_image), set_text(p.large_text), set_text(p.small_image),
                       set_text(p.small_text)};
  if (assets.large_image || assets.large_text || assets.small_image || assets.small_text) {
    a.assets = std::move(assets);
  }
  if (p.start_timestamp || p.end_timestamp) {
    a.timestamps = DiscordTimestamps{p.start_timestamp, p.end_timestamp};
  }
  if (p.party_size && p.party_max && *p.party_size >= 1 && *p.party_max >= 1) {
    // Both numbers must be present and at least 1, so a size of 0 with a maximum of 4 gives no
    // party; the id is never set here.
    a.party = DiscordParty{std::nullopt, std::array{*p.party_size, *p.party_max}};
  }
  for (auto [label, url] : build_activity_buttons(p.buttons)) {
    // The pairs are views into p.buttons, so they are copied into strings right away.
    a.buttons.push_back({std::string(label), std::string(url)});
  }
  // Secrets and type are never set here, so to_json leaves them out of a built activity.
  return a;
}
}  // namespace orvi::discord
