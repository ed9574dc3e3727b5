#include "discord/pipe_client.hpp"

#include <fmt/format.h>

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

AnswerResult await_answer(DiscordPipeClient& client, const std::string& nonce) {
  using Kind = FrameError::Kind;
  const auto& limits = client.limits;
  const auto until = std::chrono::steady_clock::now() + limits.answer_time;
  for (;;) {
    auto frame = read_frame(*client.endpoint, until, limits.reply_time, limits.max_reply_length);
    if (!frame) {
      switch (frame.error().kind) {
        case Kind::not_begun:
          return ActivityAnswer{};
        case Kind::timed_out:
          return unexpected(fmt::format("a frame from Discord stopped part-way for {} ms",
                                        static_cast<long long>(limits.reply_time.count())));
        case Kind::too_long:
          return unexpected(
              fmt::format("a frame from Discord announces {} bytes, more than the {} accepted",
                          frame.error().length, limits.max_reply_length));
        case Kind::failed:
          break;
      }
      return unexpected(std::move(frame.error().text));
    }
    const json value = json::parse(frame->payload, nullptr, false);
    if (frame->opcode == static_cast<std::uint32_t>(IpcOpcode::Close)) {
      return unexpected(close_reason(value));
    }
    if (!value.is_object()) continue;
    auto n = value.find("nonce");
    if (n == value.end() || !n->is_string() || n->get_ref<const std::string&>() != nonce) continue;
    auto evt = value.find("evt");
    if (evt == value.end() || *evt != "ERROR")
      return ActivityAnswer{ActivityAnswer::Kind::accepted, {}};
    return ActivityAnswer{ActivityAnswer::Kind::refused, refusal_text(value.value("data", json()))};
  }
}

AnswerResult send_activity_message(DiscordPipeClient& client, json activity) {
  auto nonce = random_uuid_v4();
  if (!nonce) return unexpected(nonce.error());
  json message = {{"args", {{"activity", std::move(activity)}, {"pid", own_process_id()}}},
                  {"cmd", "SET_ACTIVITY"},
                  {"nonce", *nonce}};
  if (auto written = write_frame(client, IpcOpcode::Frame, message); !written) {
    return unexpected(std::move(written.error()));
  }
  return await_answer(client, *nonce);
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
  auto reply = read_reply_frame(*client.endpoint, client.limits);
  if (!reply) return unexpected(reply.error());
  return accept_handshake_reply(*reply);
}

PipeResult write_frame(DiscordPipeClient& client, IpcOpcode opcode, const json& value) {
  if (!has_endpoint(client)) return unexpected(std::string(kNoSocket));
  const std::string text = compact_dump(value);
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
