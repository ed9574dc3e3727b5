#include "discord/ipc_frame.hpp"

#include "common/format.hpp"

namespace orvi::discord {
std::array<std::uint8_t, kFrameHeaderSize> frame_header(std::uint32_t opcode,
                                                        std::uint32_t length) {
  std::array<std::uint8_t, kFrameHeaderSize> h{};
  for (int i = 0; i < 4; ++i) {
    h[i] = static_cast<std::uint8_t>(opcode >> (8 * i));
    h[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
  }
  return h;
}

std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string utf8_error(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t width;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      width = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      width = 3;
      if (c == 0xE0) lo = 0xA0;  // no overlong forms
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      width = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      return orvi::format("invalid utf-8 sequence of 1 bytes from index {}", i);
    }
    for (std::size_t k = 1; k < width; ++k) {
      if (i + k >= n) return orvi::format("incomplete utf-8 byte sequence from index {}", i);
      unsigned char b = s[i + k];
      bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
      if (!ok) return orvi::format("invalid utf-8 sequence of {} bytes from index {}", k, i);
    }
    i += width;
  }
  return {};
}

expected<IpcFrame, std::string> read_reply_frame(IpcEndpoint& endpoint,
                                                 const HandshakeLimits& limits) {
  const auto deadline = std::chrono::steady_clock::now() + limits.reply_time;
  auto fail = [&](const IoError& e) -> std::string {
    if (e.timed_out) {
      return orvi::format("Discord did not answer the handshake within {} ms",
                          static_cast<long long>(limits.reply_time.count()));
    }
    return e.text;
  };
  std::array<std::uint8_t, kFrameHeaderSize> header{};
  if (auto r = endpoint.read_exact(header, deadline); !r) return unexpected(fail(r.error()));
  std::uint32_t opcode = 0, length = 0;
  for (int i = 3; i >= 0; --i) {
    opcode = (opcode << 8) | header[i];
    length = (length << 8) | header[4 + i];
  }
  if (length > limits.max_reply_length) {
    return unexpected(
        orvi::format("the handshake reply announces {} bytes, more than the {} accepted", length,
                     limits.max_reply_length));
  }
  IpcFrame frame{opcode, std::string(length, '\0')};
  std::span<std::uint8_t> body(reinterpret_cast<std::uint8_t*>(frame.payload.data()), length);
  if (auto r = endpoint.read_exact(body, deadline); !r) return unexpected(fail(r.error()));
  return frame;
}

expected<void, std::string> accept_handshake_reply(const IpcFrame& frame) {
  if (auto bad = utf8_error(frame.payload); !bad.empty()) return unexpected(bad);
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(frame.payload);
  } catch (const nlohmann::json::exception& e) {
    // Without the library's "[json.exception.parse_error.101] " tag.
    std::string_view what = e.what();
    if (auto tag = what.find("] "); what.starts_with("[json.exception.") && tag != what.npos) {
      what.remove_prefix(tag + 2);
    }
    return unexpected(std::string(what));
  }
  if (frame.opcode != static_cast<std::uint32_t>(IpcOpcode::Close)) return {};
  // The Discord client refuses a handshake (an unknown application id, for one) this way.
  if (value.is_object()) {
    auto message = value.find("message");
    if (message != value.end() && message->is_string() &&
        !message->get_ref<const std::string&>().empty()) {
      return unexpected(message->get<std::string>());
    }
    auto code = value.find("code");
    if (code != value.end() && code->is_number()) return unexpected(json_text(*code));
  }
  return unexpected(std::string("Discord closed the connection"));
}
}  // namespace orvi::discord
