#include "shell/services/process_service.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/format.hpp"

extern char** environ;

namespace orvi::shell::services {
namespace {
// Our own arguments as the kernel keeps them (NUL-separated).
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (std::size_t at = 0; at < all.size();) {
    auto end = all.find('\0', at);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return args;
}
}  // namespace

ProcessService::ProcessService(ServiceHost host, std::string executable)
    : host_(std::move(host)), executable_(std::move(executable)) {}

bool ProcessService::handle(std::string_view operation, const nlohmann::json&, Responder respond) {
  if (operation != "restart") return false;
  auto args = own_arguments();
  if (args.empty()) args.push_back(executable_);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (host_.release_before_exec) host_.release_before_exec();
  ::execve(executable_.c_str(), argv.data(), environ);
  respond(unexpected(orvi::format("could not restart the program: {}", std::strerror(errno))));
  return true;
}
}  // namespace orvi::shell::services
