#pragma once
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "discord/activity_payload.hpp"

namespace orvi::discord {
struct DiscordAssets {
  std::optional<std::string> large_image, large_text, small_image, small_text;
};
struct DiscordButton {
  std::string label, url;
};
struct DiscordParty {
  std::optional<std::string> id;
  std::optional<std::array<std::int32_t, 2>> size;  // current, maximum
};
struct DiscordSecrets {
  std::optional<std::string> join, match, spectate;
};
struct DiscordTimestamps {
  std::optional<std::int64_t> start, end;
};

// The activity object of a SET_ACTIVITY message; every member is optional and written only
// when set (an empty `buttons` counts as not set).
struct DiscordActivity {
  std::optional<DiscordAssets> assets;
  std::vector<DiscordButton> buttons;
  std::optional<std::string> details;
  std::optional<DiscordParty> party;
  std::optional<DiscordSecrets> secrets;
  std::optional<std::string> state;
  std::optional<DiscordTimestamps> timestamps;
  std::optional<std::int32_t> type;
};

nlohmann::json to_json(const DiscordActivity& activity);

// At most two buttons whose label and URL are both non-empty, in order; views into `buttons`.
std::vector<std::pair<std::string_view, std::string_view>> build_activity_buttons(
    const std::vector<ActivityButton>& buttons);

// The page's payload as Discord's activity: empty texts left out, the party only when both
// numbers are at least 1, timestamps passed on unchanged.
DiscordActivity build_discord_activity(const ActivityPayload& payload);
}  // namespace orvi::discord
