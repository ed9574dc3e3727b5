#pragma once
#include <mutex>
#include <optional>

#include "discord/pipe_client.hpp"

namespace orvi::discord {
// The optional open connection to the Discord client, behind one lock. A client held here
// has completed its handshake; a set or clear that finds the connection broken drops it.
struct DiscordState {
  std::mutex lock;
  std::optional<DiscordPipeClient> client;
  ReadLimits read_limits;  // for each new connection
  std::chrono::milliseconds write_limit{kFrameWriteLimit};
};
}  // namespace orvi::discord
