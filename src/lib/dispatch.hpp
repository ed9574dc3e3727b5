#pragma once
#include <span>
#include <string_view>

#include "lib/command_request.hpp"

namespace orvi::app {
// Which of the command worker's queues runs a command: the Discord commands wait on the
// Discord client, which may be slow, so they queue apart from the commands that only read
// the machine.
enum class Lane { system, discord };

// One of the program's own commands: its name, compared byte for byte, its body, which
// reads the command's inputs from the request (arguments first, then its state) and runs to
// completion on the calling thread, and its queue.
struct Command {
  std::string_view name;
  CommandResult (*run)(CommandRequest& request);
  Lane lane = Lane::system;
};

// The ten commands: the one place where a command gets its name.
std::span<const Command> commands();
// The command of exactly that name in `table`, or nullptr.
const Command* find_command(std::string_view name, std::span<const Command> table = commands());

// The one way a command runs, on the command worker as in the tests: its body, then the
// request's answer.
void run_command(const Command& command, CommandRequest& request);
// The command of the request's name run: true when the name is in `table`; the request has
// then been answered. False otherwise, without answering or reading anything: the shell then
// rejects it with "Command {} not found".
bool dispatch_command(CommandRequest& request, std::span<const Command> table = commands());
}  // namespace orvi::app
