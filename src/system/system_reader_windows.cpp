/*
 * Implements the system reader on Windows: memory from the global memory status, processor usage
 * from the change between two GetSystemTimes samples, the process list from a Toolhelp snapshot,
 * and the host name as the physical DNS host name. Each refresh replaces only its own part, and
 * the getters return what the last refresh stored. Environment variables are read through the
 * wide-character API and handed back as UTF-8.
 */
#include <windows.h>
// after windows.h, which defines its types
#include <tlhelp32.h>

#include <unordered_map>

#include "common/win32_text.hpp"
#include "system/system_reader.hpp"

namespace orvi::system {
namespace {
uint64_t ticks(const FILETIME& t) {
  // A FILETIME splits one 64-bit tick count into two 32-bit halves; the high half is shifted up
  // and the low half joined in.
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// The Windows snapshot: the global memory status, the idle-time counter of GetSystemTimes and
// the Toolhelp process list.
class WindowsSystemReader final : public SystemReader {
 public:
  void refresh_memory() override {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    // A failed call leaves both figures at zero, which get_system_stats reports as 0 percent of
    // RAM.
    memory_ = ::GlobalMemoryStatusEx(&status)
                  ? MemoryFigures{status.ullTotalPhys, status.ullAvailPhys}
                  : MemoryFigures{};
  }

  // Kernel time includes idle time, so idle ÷ (kernel + user) is the idle share of the
  // interval, as the "% Idle Time" counter of the total processor has it.
  void refresh_cpu() override {
    FILETIME idle{}, kernel{}, user{};
    if (!::GetSystemTimes(&idle, &kernel, &user)) return;
    // Total is kernel plus user only, because kernel time already holds the idle time.
    const CpuSample sample{ticks(idle), ticks(kernel) + ticks(user)};
    // The first sample only sets the baseline; a total that has not grown keeps the previous usage
    // and avoids a division by zero.
    if (last_cpu_ && sample.total > last_cpu_->total) {
      const double total = static_cast<double>(sample.total - last_cpu_->total);
      double spent_idle =
          sample.idle > last_cpu_->idle ? static_cast<double>(sample.idle - last_cpu_->idle) : 0.0;
      // Clamping idle keeps usage from going below 0 percent; for example 200 new total ticks with
      // 50 idle give 75 percent.
      if (spent_idle > total) spent_idle = total;
      cpu_usage_ = static_cast<float>(100.0 - 100.0 * spent_idle / total);
    }
    last_cpu_ = sample;
  }

  void refresh_processes() override {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
      processes_.clear();
      return;
    }
    // Built afresh and moved in whole, so ended processes drop out; a failed snapshot clears the
    // list instead.
    std::unordered_map<DWORD, std::string> now;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry)) {
      // wcsnlen stops at MAX_PATH, so the length stays inside the fixed buffer even without a
      // terminator.
      const std::wstring_view exe(entry.szExeFile, ::wcsnlen(entry.szExeFile, MAX_PATH));
      // An entry with an empty name gets the fallback from unnamed_process_name, keyed by its
      // process id.
      std::string name = exe.empty() ? unnamed_process_name(static_cast<int>(entry.th32ProcessID))
                                     : utf8_name(exe);
      now[entry.th32ProcessID] = std::move(name);
    }
    ::CloseHandle(snapshot);
    processes_ = std::move(now);
  }

  MemoryFigures memory() const override { return memory_; }
  float cpu_usage() const override { return cpu_usage_; }

  void for_each_process(const std::function<void(std::string_view)>& visit) const override {
    for (const auto& [pid, name] : processes_) visit(name);
  }

  std::optional<std::string> host_name() const override {
    DWORD size = 0;
    ::GetComputerNameExW(ComputerNamePhysicalDnsHostname, nullptr, &size);
    if (size == 0) return std::nullopt;
    std::wstring name(size, L'\0');
    if (!::GetComputerNameExW(ComputerNamePhysicalDnsHostname, name.data(), &size)) {
      return std::nullopt;
    }
    // Cuts at the first terminator, since the second call writes fewer characters than the buffer
    // holds.
    name.resize(::wcsnlen(name.c_str(), name.size()));
    return win32::utf8_from_wide(name);
  }

 private:
  // An unpaired surrogate in an image name becomes U+FFFD, so the name can go into JSON.
  static std::string utf8_name(std::wstring_view exe) {
    // One UTF-16 unit becomes at most three UTF-8 bytes, so this buffer fits any result; a failed
    // conversion gives the empty name.
    std::string out(exe.size() * 3, '\0');
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, exe.data(), static_cast<int>(exe.size()),
                                        out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
  }

  struct CpuSample {
    uint64_t idle = 0;
    uint64_t total = 0;
  };
  MemoryFigures memory_;
  std::optional<CpuSample> last_cpu_;
  float cpu_usage_ = 0;  // held until two samples give a figure
  std::unordered_map<DWORD, std::string> processes_;
};
}  // namespace

std::unique_ptr<SystemReader> make_system_reader() {
  return std::make_unique<WindowsSystemReader>();
}

std::optional<std::string> environment_text(const char* name) {
  const std::wstring wide_name = win32::wide_from_utf8(name);
  ::SetLastError(ERROR_SUCCESS);
  // With no buffer the call returns the size needed, terminator included.
  DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();  // set and empty
  }
  std::wstring value(size, L'\0');
  size = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  // The second call returns the length without the terminator, which the resize drops.
  value.resize(size);
  return win32::utf8_from_wide(value);
}
}  // namespace orvi::system
