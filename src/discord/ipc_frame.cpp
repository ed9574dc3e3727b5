/*
 * Reads and writes Discord IPC frames: each frame is an eight-byte header, holding a little-endian
 * opcode and a length, followed by that many payload bytes. read_frame does all reading and splits
 * its deadline, so a frame that has not begun is left untouched while one that has begun is read
 * whole. read_reply_frame and read_handshake wrap it for the handshake and turn its errors into
 * message text. handshake_reply_is_ready judges each reply, and close_reason, error_message and
 * error_code pull the peer's reason out of Close and ERROR payloads.
 */
#include "discord/ipc_frame.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "common/utf8.hpp"

namespace orvi::discord {
// Byte i of each field is the value shifted right by 8*i, so the low byte comes first: opcode 1
// and length 300 give 01 00 00 00 2C 01 00 00.
std::array<std::uint8_t, kFrameHeaderSize> frame_header(std::uint32_t opcode,
                                                        std::uint32_t length) {
  std::array<std::uint8_t, kFrameHeaderSize> h{};
  for (int i = 0; i < 4; ++i) {
    h[i] = static_cast<std::uint8_t>(opcode >> (8 * i));
    h[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
  }
  return h;
}

std::string compact_dump(const nlohmann::json& value) {
  // The arguments are, in order: no indentation (-1), an indent character that is then unused,
  // ensure_ascii off, and the replace handler for bad UTF-8.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string utf8_error(std::string_view text) {
  // Steps by each sequence's length, so the index reported is the byte offset where the first bad
  // or cut sequence begins; text with no fault runs to its end and returns empty.
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = utf8_step(text, i);
    if (step.cut_by_end) return fmt::format("incomplete utf-8 byte sequence from index {}", i);
    if (!step.well_formed) {
      return fmt::format("invalid utf-8 sequence of {} bytes from index {}", step.length, i);
    }
    i += step.length;
  }
  return {};
}

expected<IpcFrame, FrameError> read_frame(IpcEndpoint& endpoint,
                                          std::chrono::steady_clock::time_point begin,
                                          std::chrono::milliseconds rest, std::uint32_t max_length,
                                          bool skip_oversized) {
  using Kind = FrameError::Kind;
  std::array<std::uint8_t, kFrameHeaderSize> header{};
  // The first byte alone, so that running out of time here leaves the stream untouched.
  if (auto r = endpoint.read_exact(std::span(header).first(1), begin); !r) {
    // A time-out on the first byte becomes not_begun, so callers can tell "nothing yet" apart from
    // a broken frame; any other failure is passed on as failed, with the endpoint's text.
    if (r.error().timed_out) return unexpected(FrameError{Kind::not_begun, {}});
    return unexpected(FrameError{Kind::failed, std::move(r.error().text)});
  }
  // The rest of the frame gets until `begin` or until `rest` after the first byte, whichever is
  // later: with rest 0, as in read_reply_frame, the whole frame keeps the caller's deadline; with
  // begin already past and rest 2000 ms, it has 2 s from now.
  const auto finish = std::max(begin, std::chrono::steady_clock::now() + rest);
  auto fail = [](IoError e) {
    return unexpected(FrameError{e.timed_out ? Kind::timed_out : Kind::failed, std::move(e.text)});
  };
  if (auto r = endpoint.read_exact(std::span(header).subspan(1), finish); !r) {
    return fail(std::move(r.error()));
  }
  std::uint32_t opcode = 0, length = 0;
  // Rebuilds each little-endian field from its highest byte down, so length bytes 2C 01 00 00 give
  // 300.
  for (int i = 3; i >= 0; --i) {
    opcode = (opcode << 8) | header[i];
    length = (length << 8) | header[4 + i];
  }
  // Without skipping, the frame is rejected after its header alone, and its body stays in the
  // stream.
  if (length > max_length && !skip_oversized) {
    return unexpected(FrameError{Kind::too_long, {}, length});
  }
  if (length > max_length) {
    // A fixed 16 KiB buffer drains the body in pieces, so even a huge announced length costs no
    // allocation: a 40000-byte body is read as 16384, 16384 and 7232 bytes.
    std::array<std::uint8_t, 16 * 1024> sink;
    for (std::uint32_t left = length; left > 0;) {
      const auto piece = std::min<std::uint32_t>(left, sink.size());
      if (auto r = endpoint.read_exact(std::span(sink).first(piece), finish); !r) {
        return fail(std::move(r.error()));
      }
      left -= piece;
    }
    return unexpected(FrameError{Kind::skipped, {}, length});
  }
  // The payload is read straight into the string's own buffer, which is sized up front to the
  // announced length.
  IpcFrame frame{opcode, std::string(length, '\0')};
  std::span<std::uint8_t> body(reinterpret_cast<std::uint8_t*>(frame.payload.data()), length);
  if (auto r = endpoint.read_exact(body, finish); !r) return fail(std::move(r.error()));
  return frame;
}

expected<IpcFrame, std::string> read_reply_frame(IpcEndpoint& endpoint, const ReadLimits& limits,
                                                 std::chrono::steady_clock::time_point deadline) {
  // With a rest of zero and `begin` set to the overall deadline, every byte of every reply frame
  // must arrive before that single deadline, which all frames of the handshake share.
  auto frame =
      read_frame(endpoint, deadline, std::chrono::milliseconds(0), limits.max_reply_length);
  if (frame) return std::move(*frame);
  // Both time-outs name reply_time, because the caller built the deadline from it; the two
  // oversize kinds share one text.
  switch (frame.error().kind) {
    case FrameError::Kind::not_begun:
    case FrameError::Kind::timed_out:
      return unexpected(fmt::format("Discord did not answer the handshake within {} ms",
                                    static_cast<long long>(limits.reply_time.count())));
    case FrameError::Kind::too_long:
    case FrameError::Kind::skipped:
      return unexpected(
          fmt::format("the handshake reply announces {} bytes, more than the {} accepted",
                      frame.error().length, limits.max_reply_length));
    case FrameError::Kind::failed:
      break;
  }
  return unexpected(std::move(frame.error().text));
}

expected<bool, std::string> handshake_reply_is_ready(const IpcFrame& frame) {
  // UTF-8 is checked before parsing, so a bad payload reports the decoder's byte offset rather
  // than a parser error.
  if (auto bad = utf8_error(frame.payload); !bad.empty()) return unexpected(bad);
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(frame.payload);
  } catch (const nlohmann::json::exception& e) {
    // Without the library's "[json.exception.parse_error.101] " tag.
    std::string_view what = e.what();
    // The prefix is stripped only when the text starts with the library's tag and contains "] ":
    // "[json.exception.parse_error.101] parse error ..." becomes "parse error ...".
    if (auto tag = what.find("] "); what.starts_with("[json.exception.") && tag != what.npos) {
      what.remove_prefix(tag + 2);
    }
    return unexpected(std::string(what));
  }
  // The Discord client refuses a handshake (an unknown application id, for one) this way.
  if (frame.opcode == static_cast<std::uint32_t>(IpcOpcode::Close)) {
    // A Close reply fails once its payload parses, and the text is the peer's message or code.
    return unexpected(close_reason(value));
  }
  // A non-object, an evt that is missing or not a string, or any event other than READY and ERROR
  // counts as an unrelated frame, and read_handshake reads past it.
  if (!value.is_object()) return false;
  const auto evt = value.find("evt");
  if (evt == value.end() || !evt->is_string()) return false;
  if (*evt == "READY") return true;
  if (*evt != "ERROR") return false;
  // data defaults to null when absent; error_message and error_code both give empty for null,
  // which leaves the fixed text.
  const auto data = value.value("data", nlohmann::json());
  if (auto message = error_message(data); !message.empty()) return unexpected(message);
  if (auto code = error_code(data); !code.empty()) return unexpected(code);
  return unexpected(std::string("Discord refused the handshake"));
}

expected<void, std::string> read_handshake(IpcEndpoint& endpoint, const ReadLimits& limits) {
  // A single deadline, fixed before the first read, bounds the whole handshake, so unrelated
  // frames cannot extend it.
  const auto deadline = std::chrono::steady_clock::now() + limits.reply_time;
  // With the default of 64, at most 64 frames are read, and if none of them is READY the handshake
  // fails; a limit of zero fails without reading anything.
  for (std::uint32_t others = 0; others < limits.max_other_frames; ++others) {
    auto frame = read_reply_frame(endpoint, limits, deadline);
    if (!frame) return unexpected(std::move(frame.error()));
    auto ready = handshake_reply_is_ready(*frame);
    if (!ready) return unexpected(std::move(ready.error()));
    if (*ready) return {};
  }
  return unexpected(fmt::format("Discord sent {} frames without answering the handshake",
                                limits.max_other_frames));
}

std::string close_reason(const nlohmann::json& payload) {
  if (auto message = error_message(payload); !message.empty()) return message;
  if (auto code = error_code(payload); !code.empty()) return code;
  return "Discord closed the connection";
}

std::string error_message(const nlohmann::json& error) {
  if (!error.is_object()) return {};
  auto message = error.find("message");
  if (message == error.end() || !message->is_string()) return {};
  return message->get<std::string>();
}

std::string error_code(const nlohmann::json& error) {
  if (!error.is_object()) return {};
  auto code = error.find("code");
  // Only a number counts, dumped as compact JSON text, so 4000 becomes "4000"; a code sent as a
  // string gives empty.
  if (code == error.end() || !code->is_number()) return {};
  return compact_dump(*code);
}
}  // namespace orvi::discord
