// A stand-in program for the restart test: it binds its single-instance socket, logs, and in
// its first image asks the process service to restart it. The second image can bind the
// socket only if the first released it before the exec.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/services/process_service.hpp"

namespace {
std::string dir;
void log(const std::string& line) {
  FILE* f = std::fopen((dir + "/log").c_str(), "a");
  std::fprintf(f, "%s\n", line.c_str());
  std::fclose(f);
}
}  // namespace

int main(int argc, char** argv) {
  dir = std::getenv("ORVI_PROBE_DIR");
  const char* gen = std::getenv("ORVI_PROBE_GEN");
  int generation = gen ? std::atoi(gen) : 0;
  std::string socket_path = dir + "/instance.sock";
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) {
    log(std::string("bind failed: ") + std::strerror(errno));
    return 3;
  }
  std::string args;
  for (int i = 1; i < argc; ++i) args += std::string(" ") + argv[i];
  log("pid=" + std::to_string(::getpid()) + " gen=" + std::to_string(generation) + " args:" + args);
  if (generation > 0) return 0;

  ::setenv("ORVI_PROBE_GEN", "1", 1);
  orvi::shell::ServiceHost host;
  host.release_before_exec = [&] {
    ::close(fd);
    ::unlink(socket_path.c_str());
    log("released");
  };
  orvi::shell::services::ProcessService process(host);
  process.handle("restart", nlohmann::json::object(), [](orvi::CommandResult r) {
    log("answered: " + (r ? r->dump() : r.error()));
    std::exit(4);
  });
  return 5;
}
