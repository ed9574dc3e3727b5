/*
 * Implements the "process" service, whose one operation, restart, replaces the current image with
 * execve. It uses the configured executable or, if none is set, own_executable_path, together with
 * the process's own arguments and environ. On success the call never returns; the responder is
 * called only on failure.
 */
#include "shell/services/process_service.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/own_process.hpp"
#include "shell/services/self_replace.hpp"

extern char** environ;

namespace orvi::shell::services {

ProcessService::ProcessService(ServiceHost host, std::string executable)
    : host_(std::move(host)), executable_(std::move(executable)) {}

bool ProcessService::handle(std::string_view operation, const nlohmann::json& args,
                            Responder respond) {
  using S = ProcessService;
  static constexpr Operation<S> kOperations[] = {
      {"restart", [](S& s, const nlohmann::json&, Responder r) { s.restart(std::move(r)); }},
  };
  return run_operation<S>(*this, kOperations, operation, args, std::move(respond));
}

void ProcessService::restart(Responder respond) {
  // Exec the file itself, not /proc/self/exe: the new image takes its name from the path,
  // and the process list must keep showing us under our own name.
  std::string executable = executable_;
  // An empty executable_, the constructor's default, means "use the running image's path".
  if (executable.empty()) {
    auto own = own_executable_path();
    if (!own) {
      return respond(unexpected(fmt::format("could not restart the program: {}", own.error())));
    }
    executable = *own;
  }
  auto args = own_arguments();
  // With no recorded arguments, argv[0] is set to the executable path so the new image still has a
  // program name.
  if (args.empty()) args.push_back(executable);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  // execve needs a null-terminated argv. The pointers refer to strings in args, which stays alive
  // until the exec.
  argv.push_back(nullptr);
  // The hook runs before execve; if execve then fails, what it released stays released.
  if (host_.release_before_exec) host_.release_before_exec();
  ::execve(executable.c_str(), argv.data(), environ);
  // This line is reached only if execve failed, so errno is execve's.
  respond(unexpected(fmt::format("could not restart the program: {}", std::strerror(errno))));
}
}  // namespace orvi::shell::services
