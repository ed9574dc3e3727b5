#include <windows.h>

#include <chrono>
#include <vector>

#include "common/win32_text.hpp"
#include "discord/ipc_endpoint.hpp"

namespace orvi::discord {
namespace {
using Clock = std::chrono::steady_clock;

// FILE_READ_DATA | FILE_WRITE_DATA: the data of the pipe, nothing of its attributes.
constexpr DWORD kPipeAccess = 3;

bool is_end_of_pipe(DWORD error) {
  return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ||
         error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_NO_DATA;
}

DWORD wait_ms(Deadline deadline) {
  if (!deadline) return INFINITE;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return static_cast<DWORD>(std::min<long long>(left, INFINITE - 1));
}

// `\\?\pipe\discord-ipc-n`, opened as the Discord client expects and never created. The
// handle is overlapped only so that a wait can have a bound; each call still blocks.
class NamedPipeEndpoint final : public IpcEndpoint {
 public:
  NamedPipeEndpoint() : done_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~NamedPipeEndpoint() override {
    close();
    if (done_) ::CloseHandle(done_);
  }

  bool open(int n) override {
    close();
    const std::wstring path = L"\\\\?\\pipe\\discord-ipc-" + std::to_wstring(n);
    pipe_ = ::CreateFileW(path.c_str(), kPipeAccess,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    return is_open();
  }

  bool is_open() const override { return pipe_ != INVALID_HANDLE_VALUE; }

  expected<void, IoError> read_exact(std::span<std::uint8_t> out, Deadline deadline) override {
    while (!out.empty()) {
      auto got = transfer(false, out.data(), clamp(out.size()), deadline);
      if (!got && got.error() == WAIT_TIMEOUT) return unexpected(IoError{true, "timed out"});
      if (!got && is_end_of_pipe(got.error())) return unexpected(IoError{false, kFillError});
      if (!got) return unexpected(IoError{false, win32::error_text(got.error())});
      if (*got == 0) return unexpected(IoError{false, kFillError});
      out = out.subspan(*got);
    }
    return {};
  }

  expected<void, IoError> write_all(std::span<const std::span<const std::uint8_t>> parts,
                                    Deadline deadline) override {
    // A pipe has no gathered write: the frame goes out as one WriteFile. A peer that stopped
    // reading leaves it pending until the deadline, when it is cancelled.
    std::vector<std::uint8_t> bytes;
    for (auto part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    std::span<std::uint8_t> left(bytes);
    while (!left.empty()) {
      auto sent = transfer(true, left.data(), clamp(left.size()), deadline);
      if (!sent && sent.error() == WAIT_TIMEOUT) return unexpected(IoError{true, "timed out"});
      if (!sent) return unexpected(IoError{false, win32::error_text(sent.error())});
      if (*sent == 0) return unexpected(IoError{false, kWriteZeroError});
      left = left.subspan(*sent);
    }
    return {};
  }

  // A pipe the Discord client has closed fails the peek; the next read reports the end.
  bool readable() override {
    DWORD waiting = 0;
    if (!is_open()) return false;
    return !::PeekNamedPipe(pipe_, nullptr, 0, nullptr, &waiting, nullptr) || waiting > 0;
  }

  void close() override {
    if (is_open()) ::CloseHandle(pipe_);
    pipe_ = INVALID_HANDLE_VALUE;
  }

 private:
  static DWORD clamp(std::size_t size) {
    return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  }

  // One ReadFile or WriteFile, waited for until the deadline: the bytes moved, or the Win32
  // error (WAIT_TIMEOUT when the deadline passed first).
  expected<DWORD, DWORD> transfer(bool write, std::uint8_t* data, DWORD size, Deadline deadline) {
    OVERLAPPED op{};
    op.hEvent = done_;
    ::ResetEvent(done_);
    const BOOL started = write ? ::WriteFile(pipe_, data, size, nullptr, &op)
                               : ::ReadFile(pipe_, data, size, nullptr, &op);
    if (!started) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_IO_PENDING) return unexpected(error);
      if (::WaitForSingleObject(done_, wait_ms(deadline)) == WAIT_TIMEOUT) {
        ::CancelIoEx(pipe_, &op);
        DWORD moved = 0;
        // Waits for the cancelled call to land; it may have finished in the meantime.
        if (::GetOverlappedResult(pipe_, &op, &moved, TRUE) && moved > 0) return moved;
        return unexpected(DWORD{WAIT_TIMEOUT});
      }
    }
    DWORD moved = 0;
    if (!::GetOverlappedResult(pipe_, &op, &moved, FALSE)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_MORE_DATA) return moved;  // a message-mode pipe: the rest follows
      return unexpected(error);
    }
    return moved;
  }

  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  HANDLE done_;
};
}  // namespace

std::unique_ptr<IpcEndpoint> make_discord_endpoint() {
  return std::make_unique<NamedPipeEndpoint>();
}
}  // namespace orvi::discord
