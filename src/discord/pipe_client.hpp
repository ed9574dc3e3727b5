#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "common/expected.hpp"
#include "discord/discord_activity.hpp"
#include "discord/ipc_endpoint.hpp"
#include "discord/ipc_frame.hpp"

namespace orvi::discord {
inline constexpr std::chrono::milliseconds kFrameWriteLimit{5000};

// One connection to the Discord client. Dropping it closes the endpoint and sends nothing.
struct DiscordPipeClient {
  explicit DiscordPipeClient(std::string app_id, ReadLimits limits = {},
                             std::unique_ptr<IpcEndpoint> endpoint = nullptr);

  std::string application_id;
  ReadLimits limits;
  std::unique_ptr<IpcEndpoint> endpoint;  // opened by pipe_connect
  // How long one frame may take to go out; a Discord client that stops reading fills the
  // socket's buffer and would otherwise hold the write for ever.
  std::chrono::milliseconds write_limit{kFrameWriteLimit};
  // A write ran out of time, maybe in the middle of a frame: nothing more is written here.
  bool write_timed_out = false;
  // The nonces of the messages sent lately, newest last: an answer carrying one is ours,
  // however late it comes. Only the newest one's answer tells what Discord shows.
  std::deque<std::string> sent_nonces;
  std::size_t largest_sent = 0;
  // Since when Discord has read none of what we wrote, and how much of it was then unread.
  std::optional<std::chrono::steady_clock::time_point> unread_since;
  std::size_t unread_seen = 0;
};

using PipeResult = expected<void, std::string>;

// Discord's answer to a set or clear message.
struct ActivityAnswer {
  enum class Kind { none, accepted, refused };  // none: no answer yet, which is no failure
  Kind kind = Kind::none;
  std::string refusal;  // refused: Discord's message, else its code in parentheses
};
// The error is a broken connection: a failed write or read, a Close frame, the end of data,
// or a Discord client that has read nothing of what we wrote for `limits.unread_time`.
using AnswerResult = expected<ActivityAnswer, std::string>;

// The refusal text of an ERROR answer's `data`: its message, else its code in parentheses.
std::string refusal_text(const nlohmann::json& data);

// Opens the first endpoint of 0..9 that opens, writes the handshake, waits for READY.
PipeResult pipe_connect(DiscordPipeClient& client);
// Writes the message, then waits at most `limits.answer_time` for the frame carrying its
// nonce. A slow or silent Discord is no failure: its answer is matched later, whenever it
// comes. Frames read on the way (late answers, events) are taken out of the socket.
AnswerResult pipe_set_activity(DiscordPipeClient& client, const DiscordActivity& activity);
AnswerResult pipe_clear_activity(DiscordPipeClient& client);
// Looks at the held connection without waiting: reads what Discord has sent meanwhile and
// fails when it has closed the connection or stopped reading; `refused` when the answer to
// the newest message came since and refuses it.
AnswerResult pipe_check(DiscordPipeClient& client);
// Writes the close message, ignoring whether that worked; fails only without an open endpoint.
PipeResult pipe_close(DiscordPipeClient& client);
// Header and payload go out in one vectored write, so a reader that takes a frame in one
// go never sees a header without its payload; the whole frame within `write_limit`.
PipeResult write_frame(DiscordPipeClient& client, IpcOpcode opcode, const nlohmann::json& value);

// A version-4 UUID in hyphenated lower-case text, from these 16 bytes.
std::string uuid_v4_text(std::array<std::uint8_t, 16> bytes);
// A fresh one from the OS's random source, or a text saying why there is none.
expected<std::string, std::string> random_uuid_v4();
}  // namespace orvi::discord
