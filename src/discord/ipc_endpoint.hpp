#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/expected.hpp"

namespace orvi::discord {
// Why a read stopped short. The handshake reader words its own text for a time-out, since
// only it knows the limit that ran out.
struct IoError {
  bool timed_out = false;
  std::string text;
};

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// The Discord client's local endpoint, numbered 0 to 9: a Unix socket here, a named pipe on
// Windows. Framing and messages live above this seam.
class IpcEndpoint {
 public:
  virtual ~IpcEndpoint() = default;
  // Opens endpoint n (closing any open one first); false on any failure, without a trace.
  virtual bool open(int n) = 0;
  virtual bool is_open() const = 0;
  // Fills `out` completely. End of data and a peer that hung up give "failed to fill whole
  // buffer"; a deadline that passes first gives an error with `timed_out` set.
  virtual expected<void, IoError> read_exact(std::span<std::uint8_t> out, Deadline deadline) = 0;
  // Writes every part, in order, as one vectored write repeated until every byte is out. A
  // deadline that passes first (a peer that stopped reading) gives an error with
  // `timed_out` set; what was written of the parts by then stays written.
  virtual expected<void, IoError> write_all(std::span<const std::span<const std::uint8_t>> parts,
                                            Deadline deadline) = 0;
  // Without waiting: whether a read would find something, a byte or the end of data (a
  // Discord client that quit). Lets an idle connection be looked at without holding anyone.
  virtual bool readable() { return false; }
  // How many bytes of what we wrote the peer has not read yet, where the platform can tell
  // (a Unix socket can; a named pipe cannot): a Discord client that stopped reading shows
  // here long before its buffer is full.
  virtual std::optional<std::size_t> unread_by_peer() { return std::nullopt; }
  virtual void close() = 0;
};

// The platform's endpoint: the Unix socket on Linux, the named pipe on Windows.
std::unique_ptr<IpcEndpoint> make_discord_endpoint();

inline constexpr const char* kFillError = "failed to fill whole buffer";
inline constexpr const char* kWriteZeroError = "failed to write whole buffer";
}  // namespace orvi::discord
