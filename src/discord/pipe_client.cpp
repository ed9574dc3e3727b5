/*
 * Runs one connection to the Discord client. Connecting opens the first of endpoints 0 to 9 that
 * answers, sends the handshake and waits for READY. After that, each set or clear becomes a
 * SET_ACTIVITY frame with a fresh random nonce, and the client reads frames until the answer
 * carrying that nonce arrives or a short wait ends; answers that come later are picked up by the
 * next send or by pipe_check. The client's sent_nonces, largest_sent, unread tracking and
 * write_timed_out flag carry state from one call to the next.
 */
#include "discord/pipe_client.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "common/hex.hpp"
#include "discord/os_facts.hpp"

namespace orvi::discord {
namespace {
using nlohmann::json;

constexpr const char* kNoSocket = "Couldn't retrieve the Discord IPC socket";

bool has_endpoint(const DiscordPipeClient& client) {
  return client.endpoint && client.endpoint->is_open();
}

// Used for the write that timed out and for every later write on the client; the figure shown is
// write_limit, not a read limit.
std::string write_time_out(const DiscordPipeClient& client) {
  return fmt::format("Discord did not take the message within {} ms (it stopped reading)",
                     static_cast<long long>(client.write_limit.count()));
}

// What broke a frame being read, as the command's error text.
std::string frame_failure(const DiscordPipeClient& client, FrameError error) {
  // timed_out names frame_time, because the frame had already begun; any other failure, end of
  // data included, passes on the endpoint's text.
  switch (error.kind) {
    case FrameError::Kind::timed_out:
      return fmt::format("a frame from Discord stopped part-way for {} ms",
                         static_cast<long long>(client.limits.frame_time.count()));
    case FrameError::Kind::too_long:
    case FrameError::Kind::skipped:
      return fmt::format("a frame from Discord announces {} bytes, more than the {} accepted",
                         error.length, client.limits.max_reply_length);
    default:
      return std::move(error.text);
  }
}

// Room for Discord's echo of our longest message: the activity comes back with a few
// members added, and with every character escaped at worst three times as long.
std::uint32_t answer_length_limit(const DiscordPipeClient& client) {
  // Worked example: a max_reply_length of 65536 and a largest message of 1000 bytes give 68536.
  // The 64-bit sum cannot wrap, and the result is capped at the largest 32-bit value.
  const std::uint64_t room =
      client.limits.max_reply_length + 3 * static_cast<std::uint64_t>(client.largest_sent);
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(room, std::numeric_limits<std::uint32_t>::max()));
}

const std::string* nonce_of(const json& value) {
  if (!value.is_object()) return nullptr;
  auto n = value.find("nonce");
  // The pointer points into `value` and is valid only while that json lives; a missing or
  // non-string nonce gives null.
  return n != value.end() && n->is_string() ? &n->get_ref<const std::string&>() : nullptr;
}

bool is_ours(const DiscordPipeClient& client, const std::string& nonce) {
  return std::find(client.sent_nonces.begin(), client.sent_nonces.end(), nonce) !=
         client.sent_nonces.end();
}

// Messages whose answers are still recognised as ours: far more than Discord holds back.
constexpr std::size_t kRememberedNonces = 256;

void remember_sent(DiscordPipeClient& client, std::string nonce, std::size_t size) {
  client.sent_nonces.push_back(std::move(nonce));
  // At most 256 nonces are kept and the oldest is dropped, so an answer to an older message counts
  // as a foreign frame; largest_sent only grows, even when old nonces are dropped.
  if (client.sent_nonces.size() > kRememberedNonces) client.sent_nonces.pop_front();
  client.largest_sent = std::max(client.largest_sent, size);
}

// Evidence that Discord stopped reading: what we wrote has stayed unread, none of it taken,
// for `unread_time`. A client that reads, however late it answers, empties the queue.
PipeResult check_reading(DiscordPipeClient& client) {
  // Where the platform cannot tell, as with a named pipe, there is no evidence and the check
  // passes.
  const auto unread = client.endpoint->unread_by_peer();
  if (!unread) return {};
  const auto now = std::chrono::steady_clock::now();
  // An empty queue means Discord has read everything, so the clock stops.
  if (*unread == 0) {
    client.unread_since.reset();
    client.unread_seen = 0;
    return {};
  }
  // The clock restarts on the first unread figure and whenever the figure drops, since a drop
  // means Discord took some bytes. Example with unread_time 10 s: 500 unread at 0 s, 800 at 4 s
  // after a write, still 800 at 10 s; the start stays at 0 s, so the check fails.
  if (!client.unread_since || *unread < client.unread_seen) client.unread_since = now;
  client.unread_seen = *unread;
  if (now - *client.unread_since < client.limits.unread_time) return {};
  return unexpected(
      fmt::format("Discord has read nothing of what was sent for {} ms (it stopped "
                  "reading)",
                  static_cast<long long>(client.limits.unread_time.count())));
}

// Reads Discord's frames: with `awaited`, until the answer carrying that nonce or `until`;
// without, only what is already there. The answer to the newest message decides; answers
// to older ones are taken out of the socket and say nothing more.
AnswerResult read_answers(DiscordPipeClient& client, const std::string* awaited,
                          std::chrono::steady_clock::time_point until) {
  using Kind = FrameError::Kind;
  const auto& limits = client.limits;
  const auto max_length = answer_length_limit(client);
  ActivityAnswer newest;
  for (std::uint32_t others = 0; others < limits.max_other_frames;) {
    // When nothing is awaited, each pass polls first; if nothing is pending, the read ends with
    // the newest answer found so far, or a default-built one if there is none.
    if (!awaited && !client.endpoint->readable()) return newest;
    // When awaiting, the first byte must come by `until`; when draining, a pending frame gets
    // frame_time for its first byte, and read_frame then allows frame_time for the rest.
    const auto begin = awaited ? until : std::chrono::steady_clock::now() + limits.frame_time;
    // Oversized frames are skipped rather than failed, so the stream stays aligned, and each one
    // counts toward max_other_frames.
    auto frame = read_frame(*client.endpoint, begin, limits.frame_time, max_length, true);
    // No byte by the deadline is not an error: the answer may still come, and the next command
    // will read it.
    if (!frame && frame.error().kind == Kind::not_begun) return newest;
    if (!frame && frame.error().kind == Kind::skipped) {
      ++others;
      continue;
    }
    if (!frame) {
      // End of data, reported as the fill error, means the Discord client hung up, and it gets its
      // own text.
      if (frame.error().kind == Kind::failed && frame.error().text == kFillError) {
        return unexpected(std::string("Discord closed the connection"));
      }
      return unexpected(frame_failure(client, std::move(frame.error())));
    }
    // Parsing does not throw: a bad payload becomes a discarded value with no nonce and counts as
    // a foreign frame, while a Close frame still fails with close_reason's fallback text.
    const json value = json::parse(frame->payload, nullptr, false);
    if (frame->opcode == static_cast<std::uint32_t>(IpcOpcode::Close)) {
      return unexpected(close_reason(value));
    }
    const std::string* nonce = nonce_of(value);
    // Frames without one of our remembered nonces are events or forgotten answers and count toward
    // the limit; answers to our older messages are read past without counting.
    if (!nonce || !is_ours(client, *nonce)) {
      ++others;
      continue;
    }
    if (*nonce != client.sent_nonces.back()) continue;  // superseded by a later message
    auto evt = value.find("evt");
    // Only an ERROR event marks a refusal; any other frame carrying the newest nonce counts as
    // accepted.
    newest = evt != value.end() && *evt == "ERROR"
                 ? ActivityAnswer{ActivityAnswer::Kind::refused,
                                  refusal_text(value.value("data", json()))}
                 : ActivityAnswer{ActivityAnswer::Kind::accepted, {}};
    // When awaiting, the first matching answer ends the read; when draining, reading goes on, so
    // the last pending answer to the newest message wins.
    if (awaited) return newest;
  }
  // Reached only after max_other_frames foreign or skipped frames in one call.
  return unexpected(fmt::format("Discord sent {} frames that answer none of our messages",
                                limits.max_other_frames));
}

PipeResult write_frame_text(DiscordPipeClient& client, IpcOpcode opcode, const std::string& text) {
  if (!has_endpoint(client)) return unexpected(std::string(kNoSocket));
  // The length is checked before the header is built, because the header holds it as a 32-bit
  // field.
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
    return unexpected(std::string("the message is too long for one frame"));
  }
  auto header =
      frame_header(static_cast<std::uint32_t>(opcode), static_cast<std::uint32_t>(text.size()));
  const std::span<const std::uint8_t> parts[] = {
      header, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}};
  // A write that timed out may have left part of a frame in the stream, and the flag is never
  // cleared here, so every later write on this client fails at once with the same text.
  if (client.write_timed_out) return unexpected(write_time_out(client));
  auto written =
      client.endpoint->write_all(parts, std::chrono::steady_clock::now() + client.write_limit);
  if (written) return {};
  // Other write failures return the endpoint's text and leave the flag unset.
  if (!written.error().timed_out) return unexpected(std::move(written.error().text));
  client.write_timed_out = true;
  return unexpected(write_time_out(client));
}

AnswerResult send_activity_message(DiscordPipeClient& client, json activity) {
  // A fresh random nonce for each message lets its answer be told apart from events and from
  // earlier answers.
  auto nonce = random_uuid_v4();
  if (!nonce) return unexpected(nonce.error());
  // nlohmann::json keeps keys sorted, so the text always reads args, cmd, nonce in that order; for
  // a clear, the activity is sent as null.
  json message = {{"args", {{"activity", std::move(activity)}, {"pid", own_process_id()}}},
                  {"cmd", "SET_ACTIVITY"},
                  {"nonce", *nonce}};
  const std::string text = compact_dump(message);
  if (!has_endpoint(client)) return unexpected(std::string(kNoSocket));
  // Checked before the write, so a Discord client that stopped reading fails the command before
  // anything more is queued.
  if (auto reading = check_reading(client); !reading) return unexpected(reading.error());
  if (auto written = write_frame_text(client, IpcOpcode::Frame, text); !written) {
    return unexpected(std::move(written.error()));
  }
  // The nonce is remembered only after a successful write, so a failed send leaves no nonce that
  // an answer could match.
  remember_sent(client, *nonce, text.size());
  (void)check_reading(client);  // notes what the write added, so a later look sees progress
  // Awaits the nonce just stored, for answer_time; the pointer stays valid because read_answers
  // does not change sent_nonces.
  return read_answers(client, &client.sent_nonces.back(),
                      std::chrono::steady_clock::now() + client.limits.answer_time);
}
}  // namespace

// A given endpoint is used as it is; without one, the platform endpoint is made.
DiscordPipeClient::DiscordPipeClient(std::string app_id, ReadLimits read_limits,
                                     std::unique_ptr<IpcEndpoint> given)
    : application_id(std::move(app_id)),
      limits(read_limits),
      endpoint(given ? std::move(given) : make_discord_endpoint()) {}

PipeResult pipe_connect(DiscordPipeClient& client) {
  bool opened = false;
  // Endpoints 0 to 9 are tried in order, and the handshake goes only to the first that opens.
  for (int n = 0; n < 10 && !opened; ++n) opened = client.endpoint->open(n);
  if (!opened) return unexpected(std::string("Couldn't connect to the Discord IPC socket"));
  json handshake = {{"client_id", client.application_id}, {"v", 1}};
  if (auto written = write_frame(client, IpcOpcode::Handshake, handshake); !written) return written;
  // The handshake's failure text is passed up unchanged.
  return read_handshake(*client.endpoint, client.limits);
}

PipeResult write_frame(DiscordPipeClient& client, IpcOpcode opcode, const json& value) {
  return write_frame_text(client, opcode, compact_dump(value));
}

AnswerResult pipe_check(DiscordPipeClient& client) {
  if (!has_endpoint(client)) return unexpected(std::string(kNoSocket));
  // Drains only frames already pending, without waiting, then checks whether Discord still reads;
  // a dead connection found by the drain is reported before the reading check runs.
  auto answered = read_answers(client, nullptr, {});
  if (!answered) return answered;
  if (auto reading = check_reading(client); !reading) return unexpected(reading.error());
  return answered;
}

AnswerResult pipe_set_activity(DiscordPipeClient& client, const DiscordActivity& activity) {
  return send_activity_message(client, to_json(activity));
}

AnswerResult pipe_clear_activity(DiscordPipeClient& client) {
  // Clearing sends the same message with a null activity.
  return send_activity_message(client, nullptr);
}

PipeResult pipe_close(DiscordPipeClient& client) {
  (void)write_frame(client, IpcOpcode::Close, json::object());
  if (!has_endpoint(client)) return unexpected(std::string(kNoSocket));
  return {};
}

std::string refusal_text(const json& data) {
  if (auto message = error_message(data); !message.empty()) return message;
  // A code alone is shown in parentheses, so 4000 gives "(4000)".
  if (auto code = error_code(data); !code.empty()) return "(" + code + ")";
  return "(no reason given)";
}

std::string uuid_v4_text(std::array<std::uint8_t, 16> b) {
  // Sets the high nibble of byte 6 to 4 and the top two bits of byte 8 to 10, the version and
  // variant marks of a random UUID.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  std::string out = hex_text(b);
  // Inserting from the last offset backwards keeps the earlier offsets valid, which turns a
  // 32-character text into groups of 8, 4, 4, 4 and 12.
  for (std::size_t at : {20u, 16u, 12u, 8u}) out.insert(at, 1, '-');
  return out;
}

expected<std::string, std::string> random_uuid_v4() {
  std::array<std::uint8_t, 16> bytes{};
  if (auto filled = fill_random(bytes); !filled) {
    return unexpected("no random bytes for the message nonce: " + filled.error());
  }
  return uuid_v4_text(bytes);
}
}  // namespace orvi::discord
