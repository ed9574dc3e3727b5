#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "discord/os_facts.hpp"

namespace orvi::discord {
std::uint32_t own_process_id() {
  return static_cast<std::uint32_t>(::getpid());
}

expected<void, std::string> fill_random(std::span<std::uint8_t> out) {
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::getrandom(out.data() + got, out.size() - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      return unexpected(std::system_category().message(errno));
    }
  }
  return {};
}
}  // namespace orvi::discord
