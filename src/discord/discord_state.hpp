#pragma once
#include <mutex>

namespace orvi::discord {
// The optional open connection to the Discord client, behind one lock.
struct DiscordState {
  std::mutex lock;
};
}  // namespace orvi::discord
