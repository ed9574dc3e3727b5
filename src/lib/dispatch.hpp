#pragma once
#include "lib/command_request.hpp"

namespace orvi::app {
// True when the name is one of the program's ten commands; the request has then been
// answered. False otherwise, without answering or reading anything: the shell then
// rejects it with "Command {} not found".
bool dispatch_command(CommandRequest& request);
}  // namespace orvi::app
