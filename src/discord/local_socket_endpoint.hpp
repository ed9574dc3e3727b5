#pragma once
#include <memory>
#include <string>
#include <vector>

#include "discord/ipc_endpoint.hpp"

namespace orvi::discord {
// The folders the Discord client listens in on Linux, in the order they are tried: the base
// folder (the first of XDG_RUNTIME_DIR, TMPDIR, TMP, TEMP that is set, else /tmp), then its
// snap sub-folder and the flatpak ones of Discord, Discord Canary, Discord PTB and Vesktop. Read
// from the environment at each call.
std::vector<std::string> discord_ipc_folders();

// `discord-ipc-n` as a Unix stream socket in the first of those folders that accepts.
std::unique_ptr<IpcEndpoint> make_local_socket_endpoint();
}  // namespace orvi::discord
