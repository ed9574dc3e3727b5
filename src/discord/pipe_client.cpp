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

std::string write_time_out(const DiscordPipeClient& client) {
  return fmt::format("Discord did not take the message within {} ms (it stopped reading)",
                     static_cast<long long>(client.write_limit.count()));
}

// What broke a frame being read, as the command's error text.
std::string frame_failure(const DiscordPipeClient& client, FrameError error) {
  switch (error.kind) {
    case FrameError::Kind::timed_out:
      return fmt::format("a frame from Discord stopped part-way for {} ms",
                         static_cast<long long>(client.limits.reply_time.count()));
    case FrameError::Kind::too_long:
    case FrameError::Kind::skipped:
      return fmt::format("a frame from Discord announces {} bytes, more than the {} accepted",
                         error.length, client.limits.max_reply_length);
    default:
      return std::move(error.text);
  }
}

// Room for Discord's echo of a message of `sent` bytes: the activity comes back with a few
// members added, and with every character escaped at worst three times as long.
std::uint32_t answer_length_limit(const ReadLimits& limits, std::size_t sent) {
  const std::uint64_t room = limits.max_reply_length + 3 * static_cast<std::uint64_t>(sent);
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(room, std::numeric_limits<std::uint32_t>::max()));
}

bool carries_nonce(const json& value, const std::string& nonce) {
  if (!value.is_object()) return false;
  auto n = value.find("nonce");
  return n != value.end() && n->is_string() && n->get_ref<const std::string&>() == nonce;
}

AnswerResult unanswered(DiscordPipeClient& client, const std::string& nonce) {
  if (client.missed_nonce) {
    return unexpected(
        std::string("Discord did not answer the last 2 messages (it stopped listening)"));
  }
  client.missed_nonce = nonce;
  return ActivityAnswer{};
}

AnswerResult await_answer(DiscordPipeClient& client, const std::string& nonce, std::size_t sent) {
  using Kind = FrameError::Kind;
  const auto& limits = client.limits;
  const auto start = std::chrono::steady_clock::now();
  auto until = start + (client.missed_nonce ? limits.silent_answer_time : limits.answer_time);
  const auto max_length = answer_length_limit(limits, sent);
  for (std::uint32_t others = 0; others < limits.max_other_frames; ++others) {
    auto frame = read_frame(*client.endpoint, until, limits.reply_time, max_length, true);
    if (!frame && frame.error().kind == Kind::not_begun) return unanswered(client, nonce);
    if (!frame && frame.error().kind == Kind::skipped) continue;
    if (!frame) return unexpected(frame_failure(client, std::move(frame.error())));
    const json value = json::parse(frame->payload, nullptr, false);
    if (frame->opcode == static_cast<std::uint32_t>(IpcOpcode::Close)) {
      return unexpected(close_reason(value));
    }
    if (client.missed_nonce && carries_nonce(value, *client.missed_nonce)) {
      // The late answer to the message that missed: Discord is listening after all.
      client.missed_nonce.reset();
      until = std::max(until, start + limits.answer_time);
      continue;
    }
    if (!carries_nonce(value, nonce)) continue;
    client.missed_nonce.reset();
    auto evt = value.find("evt");
    if (evt == value.end() || *evt != "ERROR")
      return ActivityAnswer{ActivityAnswer::Kind::accepted, {}};
    return ActivityAnswer{ActivityAnswer::Kind::refused, refusal_text(value.value("data", json()))};
  }
  return unexpected(
      fmt::format("Discord sent {} frames without answering the message", limits.max_other_frames));
}

PipeResult write_frame_text(DiscordPipeClient& client, IpcOpcode opcode, const std::string& text) {
  if (!has_endpoint(client)) return unexpected(std::string(kNoSocket));
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
    return unexpected(std::string("the message is too long for one frame"));
  }
  auto header =
      frame_header(static_cast<std::uint32_t>(opcode), static_cast<std::uint32_t>(text.size()));
  const std::span<const std::uint8_t> parts[] = {
      header, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}};
  if (client.write_timed_out) return unexpected(write_time_out(client));
  auto written =
      client.endpoint->write_all(parts, std::chrono::steady_clock::now() + client.write_limit);
  if (written) return {};
  if (!written.error().timed_out) return unexpected(std::move(written.error().text));
  client.write_timed_out = true;
  return unexpected(write_time_out(client));
}

AnswerResult send_activity_message(DiscordPipeClient& client, json activity) {
  auto nonce = random_uuid_v4();
  if (!nonce) return unexpected(nonce.error());
  json message = {{"args", {{"activity", std::move(activity)}, {"pid", own_process_id()}}},
                  {"cmd", "SET_ACTIVITY"},
                  {"nonce", *nonce}};
  const std::string text = compact_dump(message);
  if (auto written = write_frame_text(client, IpcOpcode::Frame, text); !written) {
    return unexpected(std::move(written.error()));
  }
  return await_answer(client, *nonce, text.size());
}
}  // namespace

DiscordPipeClient::DiscordPipeClient(std::string app_id, ReadLimits read_limits,
                                     std::unique_ptr<IpcEndpoint> given)
    : application_id(std::move(app_id)),
      limits(read_limits),
      endpoint(given ? std::move(given) : make_discord_endpoint()) {}

PipeResult pipe_connect(DiscordPipeClient& client) {
  bool opened = false;
  for (int n = 0; n < 10 && !opened; ++n) opened = client.endpoint->open(n);
  if (!opened) return unexpected(std::string("Couldn't connect to the Discord IPC socket"));
  json handshake = {{"client_id", client.application_id}, {"v", 1}};
  if (auto written = write_frame(client, IpcOpcode::Handshake, handshake); !written) return written;
  return read_handshake(*client.endpoint, client.limits);
}

PipeResult write_frame(DiscordPipeClient& client, IpcOpcode opcode, const json& value) {
  return write_frame_text(client, opcode, compact_dump(value));
}

PipeResult pipe_check(DiscordPipeClient& client) {
  if (!has_endpoint(client)) return unexpected(std::string(kNoSocket));
  const auto& limits = client.limits;
  for (std::uint32_t n = 0; n < limits.max_other_frames && client.endpoint->readable(); ++n) {
    auto frame = read_frame(*client.endpoint, std::chrono::steady_clock::now() + limits.reply_time,
                            limits.reply_time, limits.max_reply_length, true);
    if (!frame) {
      switch (frame.error().kind) {
        case FrameError::Kind::not_begun:
          return {};
        case FrameError::Kind::skipped:
          continue;
        case FrameError::Kind::failed:
          if (frame.error().text == kFillError) {
            return unexpected(std::string("Discord closed the connection"));
          }
          [[fallthrough]];
        default:
          return unexpected(frame_failure(client, std::move(frame.error())));
      }
    }
    const json value = json::parse(frame->payload, nullptr, false);
    if (frame->opcode == static_cast<std::uint32_t>(IpcOpcode::Close)) {
      return unexpected(close_reason(value));
    }
    if (client.missed_nonce && carries_nonce(value, *client.missed_nonce)) {
      client.missed_nonce.reset();
    }
  }
  return {};
}

AnswerResult pipe_set_activity(DiscordPipeClient& client, const DiscordActivity& activity) {
  return send_activity_message(client, to_json(activity));
}

AnswerResult pipe_clear_activity(DiscordPipeClient& client) {
  return send_activity_message(client, nullptr);
}

PipeResult pipe_close(DiscordPipeClient& client) {
  (void)write_frame(client, IpcOpcode::Close, json::object());
  if (!has_endpoint(client)) return unexpected(std::string(kNoSocket));
  return {};
}

std::string refusal_text(const json& data) {
  if (auto message = error_message(data); !message.empty()) return message;
  if (auto code = error_code(data); !code.empty()) return "(" + code + ")";
  return "(no reason given)";
}

std::string uuid_v4_text(std::array<std::uint8_t, 16> b) {
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  std::string out = hex_text(b);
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
