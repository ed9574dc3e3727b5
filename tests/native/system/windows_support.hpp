#pragma once
// Helpers of the Windows system tests: a scoped environment variable, a temporary folder,
// the folder of the test executable and a child process that runs until it is ended.
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "temp_folder.hpp"

namespace orvi::test {
class ScopedWideEnv {
 public:
  ScopedWideEnv(const wchar_t* name, std::optional<std::wstring> value) : name_(name) {
    wchar_t buf[32768];
    ::SetLastError(ERROR_SUCCESS);
    DWORD n = ::GetEnvironmentVariableW(name, buf, 32768);
    if (n > 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND) old_ = std::wstring(buf, n);
    ::SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
  }
  ~ScopedWideEnv() { ::SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
  ScopedWideEnv(const ScopedWideEnv&) = delete;
  ScopedWideEnv& operator=(const ScopedWideEnv&) = delete;

 private:
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

inline std::filesystem::path beside_us() {
  wchar_t path[MAX_PATH];
  DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(std::wstring(path, n)).parent_path();
}

// A copy of the fake tasklist under another name, started in its "hang" mode: a process
// with a name of our choosing that runs until end() or the end of the test.
class Probe {
 public:
  Probe(const std::filesystem::path& folder, const std::wstring& file_name) {
    path_ = folder / file_name;
    std::filesystem::copy_file(beside_us() / "tasklist.exe", path_);
    ScopedWideEnv hang(L"ORVI_FAKE_TASKLIST_MODE", L"hang");
    std::wstring command = L"\"" + path_.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (::CreateProcessW(path_.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         nullptr, &startup, &child)) {
      ::CloseHandle(child.hThread);
      process_ = child.hProcess;
    }
  }
  ~Probe() { end(); }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  bool running() const { return process_ != nullptr; }
  void end() {
    if (!process_) return;
    ::TerminateProcess(process_, 0);
    ::WaitForSingleObject(process_, 30000);
    ::CloseHandle(process_);
    process_ = nullptr;
  }

 private:
  std::filesystem::path path_;
  HANDLE process_ = nullptr;
};
}  // namespace orvi::test
