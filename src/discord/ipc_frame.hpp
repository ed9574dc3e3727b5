#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/expected.hpp"
#include "discord/ipc_endpoint.hpp"

namespace orvi::discord {
enum class IpcOpcode : std::uint32_t { Handshake = 0, Frame = 1, Close = 2 };

// One frame as read: the opcode as sent (not only the three we write) and the payload text.
struct IpcFrame {
  std::uint32_t opcode = 0;
  std::string payload;
};

inline constexpr std::size_t kFrameHeaderSize = 8;

// Bounds on the frames we read (the handshake reply, Discord's answers), so a peer that never
// answers or announces gigabytes cannot freeze a command or make it allocate.
struct ReadLimits {
  // The wait for READY after the handshake, as long as Discord's own client libraries wait.
  std::chrono::milliseconds reply_time{10000};
  // The rest of a frame whose first byte came: a frame that began is read whole.
  std::chrono::milliseconds frame_time{2000};
  std::uint32_t max_reply_length = 64 * 1024;
  // How long a set or clear waits for its own answer before it returns; a later answer is
  // read by the next command. Discord answers in milliseconds unless busy or rate-limited.
  std::chrono::milliseconds answer_time{250};
  // How long what we wrote may stay wholly unread before Discord counts as not reading.
  std::chrono::milliseconds unread_time{10000};
  // Frames one command reads that are none of our answers (events); a peer that floods is
  // broken, not busy.
  std::uint32_t max_other_frames = 64;
};

// Why read_frame got no frame.
struct FrameError {
  enum class Kind {
    not_begun,  // no byte came before the deadline; nothing was taken from the stream
    timed_out,  // the frame began but did not finish in time
    too_long,   // the header announced more than the limit
    skipped,    // too long, and read past without keeping it: the stream stays in step
    failed,     // the endpoint's error (end of data included)
  };
  Kind kind;
  std::string text;          // failed: the endpoint's text
  std::uint32_t length = 0;  // too_long: the announced length
};

// Opcode and length, each unsigned 32-bit little-endian.
std::array<std::uint8_t, kFrameHeaderSize> frame_header(std::uint32_t opcode, std::uint32_t length);

// `dump()` of a frame's message: compact, keys in byte order (nlohmann::json keeps objects
// sorted), non-ASCII as UTF-8, and bytes that are not UTF-8 as U+FFFD instead of throwing out
// of a command. (The page's answers are written by orvi::json_text instead.)
std::string compact_dump(const nlohmann::json& value);

// Empty when `text` is valid UTF-8, else the decoder's message ("invalid utf-8 sequence of
// 1 bytes from index 3", "incomplete utf-8 byte sequence from index 7").
std::string utf8_error(std::string_view text);

// Reads one frame of at most `max_length` payload bytes. Its first byte must come before
// `begin`; the rest before `begin` or within `rest` of that byte, whichever is later (a
// frame that has begun is read whole, so the stream stays in step). A longer one fails as
// too_long at its header, or with `skip_oversized` is read past in pieces as skipped.
expected<IpcFrame, FrameError> read_frame(IpcEndpoint& endpoint,
                                          std::chrono::steady_clock::time_point begin,
                                          std::chrono::milliseconds rest, std::uint32_t max_length,
                                          bool skip_oversized = false);

// Reads one frame of the handshake's reply, all of it before `deadline`.
expected<IpcFrame, std::string> read_reply_frame(IpcEndpoint& endpoint, const ReadLimits& limits,
                                                 std::chrono::steady_clock::time_point deadline);

// What one frame read while waiting for the handshake says: true for the READY dispatch,
// false for any other frame, which is skipped. A payload that is not UTF-8 or not one JSON
// text fails with the decoder's or parser's message; a Close frame or an ERROR dispatch is
// a refusal whose text is the peer's message (else its code).
expected<bool, std::string> handshake_reply_is_ready(const IpcFrame& frame);

// Reads frames until the READY dispatch, within `limits.reply_time` and at most
// `limits.max_other_frames` other frames.
expected<void, std::string> read_handshake(IpcEndpoint& endpoint, const ReadLimits& limits);

// Why the Discord client closed: the Close payload's message, else its code, else a plain
// "Discord closed the connection".
std::string close_reason(const nlohmann::json& payload);

// The non-empty `message` of one of Discord's error objects ({"code","message"}), and its
// `code` as text; each empty when absent.
std::string error_message(const nlohmann::json& error);
std::string error_code(const nlohmann::json& error);
}  // namespace orvi::discord
