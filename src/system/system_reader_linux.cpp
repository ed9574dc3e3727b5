#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string_view>

#include "common/posix.hpp"
#include "system/system_reader.hpp"
#include "system/utf8.hpp"

namespace orvi::system {
namespace {
// The kernel keeps at most this many bytes of a process name in `comm`.
constexpr size_t kCommCut = 15;
// A refresh stops after this many processes or this long (a machine with a runaway fork,
// a process whose files read slowly); the processes it did not reach keep their last entry.
constexpr size_t kMaxProcesses = 1 << 16;
constexpr std::chrono::milliseconds kScanLimit{2000};
// Refreshes that try again to make a cut name whole (a kernel thread never can).
constexpr uint8_t kUncutTries = 3;

// Up to `limit` bytes of a file below `dir`; nothing when it can't be opened or read (a
// process that ends between the open and the read).
std::optional<std::string> read_at(int dir, const char* path, size_t limit) {
  posix::UniqueFd fd(::openat(dir, path, O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  auto text = posix::read_up_to(fd.get(), limit);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// Wine puts the Windows path of the program into argv[0] (C:\Games\Game.exe).
std::string_view file_name(std::string_view path) {
  auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The full name behind a cut `comm`: the executable's file name, else argv[0]'s, when it
// starts with the cut; nothing when neither does.
std::optional<std::string> uncut_name(int proc, const std::string& pid, const std::string& comm) {
  char target[PATH_MAX];
  ssize_t n = ::readlinkat(proc, (pid + "/exe").c_str(), target, sizeof target);
  if (n > 0) {
    std::string_view exe(target, static_cast<size_t>(n));
    if (exe.ends_with(" (deleted)")) exe.remove_suffix(10);
    if (auto name = file_name(exe); name.starts_with(comm)) return std::string(name);
  }
  if (auto cmdline = read_at(proc, (pid + "/cmdline").c_str(), PATH_MAX)) {
    std::string_view argv0(*cmdline);
    argv0 = argv0.substr(0, argv0.find('\0'));
    if (auto name = file_name(argv0); name.starts_with(comm)) return std::string(name);
  }
  return std::nullopt;
}

// `comm` without its line end; nothing when the process is gone.
std::optional<std::string> read_comm(int proc, const std::string& pid) {
  auto comm = read_at(proc, (pid + "/comm").c_str(), 256);
  if (!comm) return std::nullopt;
  if (comm->ends_with('\n')) comm->pop_back();
  return comm;
}

// `uncut` tells whether a cut `comm` was made whole; when not, the cut stands for the name.
std::string name_from_comm(int proc, int pid, const std::string& pid_text, const std::string& comm,
                           bool& uncut) {
  uncut = true;
  if (comm.empty()) return unnamed_process_name(pid);
  if (comm.size() != kCommCut) return to_valid_utf8(comm);
  auto whole = uncut_name(proc, pid_text, comm);
  uncut = whole.has_value();
  return to_valid_utf8(whole ? *whole : comm);
}

std::optional<int> parse_pid(const char* text) {
  int pid = 0;
  std::string_view s(text);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), pid);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return pid;
}

// A directory of the tree, held open for the `*at` calls.
posix::UniqueFd open_dir(const std::filesystem::path& path) {
  return posix::UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::optional<uint64_t> meminfo_bytes(std::string_view text, std::string_view key) {
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':') continue;
    line.remove_prefix(key.size() + 1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    uint64_t value = 0;
    auto [rest, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (ec != std::errc()) return std::nullopt;
    std::string_view unit(rest, line.data() + line.size() - rest);
    return unit == " kB" ? value * 1024 : value;
  }
  return std::nullopt;
}
}  // namespace

std::optional<std::string> process_image_name(const std::filesystem::path& proc_root, int pid) {
  const auto proc = open_dir(proc_root);
  if (!proc) return std::nullopt;
  const std::string pid_text = std::to_string(pid);
  auto comm = read_comm(proc.get(), pid_text);
  if (!comm) return std::nullopt;
  bool uncut = false;
  return name_from_comm(proc.get(), pid, pid_text, *comm, uncut);
}

ProcSystemReader::ProcSystemReader(std::filesystem::path proc_root) : root_(std::move(proc_root)) {}

void ProcSystemReader::refresh_memory() {
  memory_ = {};
  const auto proc = open_dir(root_);
  auto text = read_at(proc.get(), "meminfo", 64 * 1024);
  if (!text) return;
  auto total = meminfo_bytes(*text, "MemTotal");
  auto available = meminfo_bytes(*text, "MemAvailable");
  if (total && available) memory_ = {*total, *available};
}

void ProcSystemReader::refresh_cpu() {
  const auto proc = open_dir(root_);
  auto text = read_at(proc.get(), "stat", 4096);
  if (!text || !text->starts_with("cpu ")) return;
  std::string_view line(*text);
  line = line.substr(4, line.find('\n') - 4);
  // user nice system idle iowait irq softirq steal; guest time is already inside user/nice.
  uint64_t fields[8] = {};
  size_t count = 0;
  while (count < 8) {
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    auto [rest, ec] = std::from_chars(line.data(), line.data() + line.size(), fields[count]);
    if (ec != std::errc()) break;
    line.remove_prefix(static_cast<size_t>(rest - line.data()));
    ++count;
  }
  if (count < 4) return;
  CpuSample sample{fields[3] + fields[4], 0};
  for (uint64_t f : fields) sample.total += f;
  if (last_cpu_ && sample.total > last_cpu_->total) {
    const double total = static_cast<double>(sample.total - last_cpu_->total);
    double idle =
        sample.idle > last_cpu_->idle ? static_cast<double>(sample.idle - last_cpu_->idle) : 0.0;
    if (idle > total) idle = total;  // iowait may run backwards
    cpu_usage_ = static_cast<float>(100.0 * (1.0 - idle / total));
  }
  last_cpu_ = sample;
}

void ProcSystemReader::refresh_processes() {
  DIR* dir = ::opendir(root_.c_str());
  if (!dir) {
    processes_.clear();
    return;
  }
  const int proc = ::dirfd(dir);
  ++generation_;
  const auto deadline = std::chrono::steady_clock::now() + kScanLimit;
  std::size_t seen = 0;
  bool complete = true;
  while (const dirent* entry = ::readdir(dir)) {
    if (++seen > kMaxProcesses || std::chrono::steady_clock::now() > deadline) {
      complete = false;
      break;
    }
    auto pid = parse_pid(entry->d_name);
    if (!pid) continue;
    const std::string pid_text = entry->d_name;
    auto comm = read_comm(proc, pid_text);
    if (!comm) continue;  // ended while we looked
    Process& process = processes_[*pid];
    // The same comm under the same id keeps its name; a new one (or an exec) is read again.
    // An exec sets the new comm before its command line, so a cut name that could not be made
    // whole is tried again on the next few refreshes.
    const bool exec_seen = process.generation == 0 || process.comm != *comm;
    if (exec_seen || process.uncut_tries_left > 0) {
      bool uncut = false;
      process.name = name_from_comm(proc, *pid, pid_text, *comm, uncut);
      if (exec_seen) process.uncut_tries_left = kUncutTries;
      process.uncut_tries_left = uncut ? 0 : static_cast<uint8_t>(process.uncut_tries_left - 1);
      process.comm = std::move(*comm);
    }
    process.generation = generation_;
  }
  ::closedir(dir);
  if (!complete) return;
  std::erase_if(processes_,
                [&](const auto& entry) { return entry.second.generation != generation_; });
}

void ProcSystemReader::for_each_process(const std::function<void(std::string_view)>& visit) const {
  for (const auto& [pid, process] : processes_) visit(process.name);
}

std::unique_ptr<SystemReader> make_system_reader() {
  return std::make_unique<ProcSystemReader>();
}

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> ProcSystemReader::host_name() const {
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return std::nullopt;
  std::string name(buf);
  if (!is_valid_utf8(name)) return std::nullopt;
  return name;
}
}  // namespace orvi::system
