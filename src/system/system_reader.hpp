#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orvi::system {
struct MemoryFigures {
  uint64_t total_bytes = 0;
  uint64_t available_bytes = 0;
};

// The system-information snapshot: each part moves only when its own refresh runs.
class SystemReader {
 public:
  virtual ~SystemReader() = default;
  virtual void refresh_memory() = 0;
  virtual void refresh_cpu() = 0;
  virtual void refresh_processes() = 0;
  virtual MemoryFigures memory() const = 0;
  // Usage in percent over the last two processor samples.
  virtual float cpu_usage() const = 0;
  // Every process of the last refresh once, in no particular order, with its image name.
  virtual void for_each_process(const std::function<void(std::string_view name)>& visit) const = 0;
  // Read on demand; nothing when it can't be read or is not valid UTF-8.
  virtual std::optional<std::string> host_name() const = 0;
};

// The name a process gets when the system lists it without one.
std::string unnamed_process_name(int pid);

// The platform's reader over the running system: /proc on Linux, the Win32 calls on Windows.
std::unique_ptr<SystemReader> make_system_reader();

// The environment variable as UTF-8; nothing when it is unset or not valid Unicode (a set but
// empty variable gives the empty text).
std::optional<std::string> environment_text(const char* name);

// The image name of process `pid` under a /proc tree: its `comm`, or, where `comm` holds the
// kernel's 15-byte cut, the full executable or argv[0] file name that starts with it. Nothing
// when the process is gone.
std::optional<std::string> process_image_name(const std::filesystem::path& proc_root, int pid);

// The Linux reader over a /proc tree (the real one, or a fake one in tests).
class ProcSystemReader final : public SystemReader {
 public:
  explicit ProcSystemReader(std::filesystem::path proc_root = "/proc");
  void refresh_memory() override;
  void refresh_cpu() override;
  void refresh_processes() override;
  MemoryFigures memory() const override { return memory_; }
  float cpu_usage() const override { return cpu_usage_; }
  void for_each_process(const std::function<void(std::string_view)>& visit) const override;
  std::optional<std::string> host_name() const override;

 private:
  struct Process {
    std::string comm;  // as the kernel gave it, to notice an exec
    std::string name;
    uint64_t generation = 0;  // the last refresh that saw it
    uint8_t uncut_tries_left = 0;
  };
  struct CpuSample {
    uint64_t idle = 0;
    uint64_t total = 0;
  };
  std::filesystem::path root_;
  MemoryFigures memory_;
  std::optional<CpuSample> last_cpu_;
  float cpu_usage_ = 0;  // held until two samples give a figure
  std::unordered_map<int, Process> processes_;
  uint64_t generation_ = 0;
};
}  // namespace orvi::system
