/*
 * Runs a program found by name with its standard output and error captured, and uses that to read
 * a window title from tasklist's CSV output. find_program rejects paths, adds .exe when there is
 * no extension and looks in the executable's folder, the system and Windows folders, then each
 * PATH entry. run_captured builds the command line with quote_argument, gives the child two
 * overlapped named pipes and an empty input, then waits on pending reads and the process exit
 * together until both outputs end and the process has exited, or the time limit passes. Each
 * OutputPipe moves through start_read, finish_read and cancel_read.
 */
#include <windows.h>

#include <atomic>
#include <optional>
#include <utility>

#include "common/win32_text.hpp"
#include "system/child_process.hpp"
#include "system/window_title.hpp"

namespace orvi::system {
namespace {
using Clock = std::chrono::steady_clock;

// The default argument reads GetLastError at the call, so it must be called before anything else
// can change the error.
std::string failed(std::string_view what, DWORD error = ::GetLastError()) {
  return std::string(what) + ": " + win32::error_text(error);
}

// Closes the handle when it goes out of scope.
struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  // INVALID_HANDLE_VALUE is stored as null, so failures of CreateFile or CreateNamedPipe and of
  // CreateEvent all test false alike.
  explicit Handle(HANDLE v) : h(v == INVALID_HANDLE_VALUE ? nullptr : v) {}
  Handle(Handle&& o) noexcept : h(std::exchange(o.h, nullptr)) {}
  // Move-only: the handle held before is closed, then the source gives up its own.
  Handle& operator=(Handle&& o) noexcept {
    reset();
    h = std::exchange(o.h, nullptr);
    return *this;
  }
  ~Handle() { reset(); }
  void reset() {
    if (h) ::CloseHandle(h);
    h = nullptr;
  }
  explicit operator bool() const { return h != nullptr; }
};

// One output of the child: our end is an overlapped pipe, so both outputs and the exit can
// be waited for together; the child's end is a plain inheritable handle.
struct OutputPipe {
  Handle ours;
  Handle childs;
  Handle done;  // signalled when a read lands
  // The OVERLAPPED and the buffer must stay in place while a read is pending, which cancel_read
  // waits out.
  OVERLAPPED op{};
  char buffer[4096];
  // reading means a read is pending; ended means no more data will come.
  bool reading = false;
  bool ended = false;
  std::string* sink = nullptr;
};

expected<void, std::string> open_output(OutputPipe& pipe, std::string& sink) {
  // The process id plus a counter gives each pipe its own name, so FILE_FLAG_FIRST_PIPE_INSTANCE
  // succeeds for both pipes of a run and for runs on other threads.
  static std::atomic<unsigned> counter{0};
  const std::wstring name = L"\\\\.\\pipe\\orvi-output-" +
                            std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter++);
  pipe.ours = Handle(::CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 4096,
      0, nullptr));
  if (!pipe.ours) return unexpected(failed("CreateNamedPipeW"));
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // The child's end is opened as the pipe's one client, with an inheritable handle and without the
  // overlapped flag.
  pipe.childs =
      Handle(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr));
  if (!pipe.childs) return unexpected(failed("CreateFileW"));
  // A manual-reset event, reset by start_read before each read.
  pipe.done = Handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!pipe.done) return unexpected(failed("CreateEventW"));
  pipe.sink = &sink;
  return {};
}

// Starts the next read unless one is under way; marks the pipe ended when the child's end
// is closed.
void start_read(OutputPipe& pipe) {
  // Either branch ends the loop, so one call starts at most one read; a read that finishes at once
  // still signals the event and is collected by finish_read.
  while (!pipe.reading && !pipe.ended) {
    pipe.op = {};
    // Resetting the event before the read means a signal can only come from this read.
    pipe.op.hEvent = pipe.done.h;
    ::ResetEvent(pipe.done.h);
    if (::ReadFile(pipe.ours.h, pipe.buffer, sizeof pipe.buffer, nullptr, &pipe.op) ||
        ::GetLastError() == ERROR_IO_PENDING) {
      pipe.reading = true;
    } else {
      pipe.ended = true;  // broken pipe: every writer has closed
    }
  }
}

void finish_read(OutputPipe& pipe) {
  DWORD got = 0;
  pipe.reading = false;
  // Called after the event signalled, so no wait is needed; a failure such as the broken pipe when
  // the child's end closes ends the pipe, and a zero-byte success appends nothing.
  if (::GetOverlappedResult(pipe.ours.h, &pipe.op, &got, FALSE)) {
    pipe.sink->append(pipe.buffer, got);
  } else {
    pipe.ended = true;
  }
}

void cancel_read(OutputPipe& pipe) {
  if (!pipe.reading) return;
  ::CancelIoEx(pipe.ours.h, &pipe.op);
  DWORD got = 0;
  ::GetOverlappedResult(pipe.ours.h, &pipe.op, &got, TRUE);
  pipe.reading = false;
}

std::wstring folder_of(std::wstring path) {
  auto slash = path.find_last_of(L"\\/");
  // No separator gives the empty folder; find_program uses that to tell a bare name from a path.
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring own_folder() {
  std::wstring path(MAX_PATH, L'\0');
  // A length that fills the buffer means the path was cut, so the buffer doubles and the call is
  // repeated; a failure gives an empty folder, which the search skips.
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return folder_of(path);
    }
    path.resize(path.size() * 2);
  }
}

template <class Call>
std::wstring system_text(Call call) {
  wchar_t buffer[MAX_PATH + 1];
  UINT n = call(buffer, MAX_PATH + 1);
  // A result above MAX_PATH is the size the call needed rather than a length, and gives the empty
  // folder.
  return n > 0 && n <= MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

std::vector<std::wstring> path_folders() {
  std::vector<std::wstring> out;
  DWORD size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0) return out;
  std::wstring path(size, L'\0');
  path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), size));
  std::wstring_view rest(path);
  while (!rest.empty()) {
    auto semi = rest.find(L';');
    std::wstring_view entry = rest.substr(0, semi);
    rest = semi == std::wstring_view::npos ? std::wstring_view() : rest.substr(semi + 1);
    // A double-quoted entry loses its quotes; empty entries, as between two semicolons, are
    // skipped.
    if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') {
      entry = entry.substr(1, entry.size() - 2);
    }
    if (!entry.empty()) out.emplace_back(entry);
  }
  return out;
}

bool is_file(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
}  // namespace

std::wstring quote_argument(std::wstring_view argument) {
  // An argument without space, tab, newline, vertical tab or quote passes as is; an empty one
  // still gets quotes so it stays an argument.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and the quote escaped; elsewhere they stand.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');  // before the closing quote
  out += L'"';
  return out;
}

expected<std::wstring, std::string> find_program(std::wstring_view name) {
  std::wstring file(name);
  // Any separator or a colon counts as a path, so a drive-relative name like C:tool.exe is refused
  // too.
  if (folder_of(file).size() || file.find(L':') != std::wstring::npos) {
    return unexpected(std::string("a program name, not a path, is looked up"));
  }
  auto dot = file.rfind(L'.');
  // An existing dot keeps the name as given: tasklist becomes tasklist.exe, while a.b stays a.b.
  if (dot == std::wstring::npos) file += L".exe";
  // Search order: own folder, system folder, Windows folder, then PATH entries in order; the first
  // existing file wins and empty folders are skipped.
  std::vector<std::wstring> folders = {own_folder(), system_text(::GetSystemDirectoryW),
                                       system_text(::GetWindowsDirectoryW)};
  for (auto& folder : path_folders()) folders.push_back(std::move(folder));
  for (const auto& folder : folders) {
    if (folder.empty()) continue;
    std::wstring candidate = folder;
    if (candidate.back() != L'\\' && candidate.back() != L'/') candidate += L'\\';
    candidate += file;
    if (is_file(candidate)) return candidate;
  }
  return unexpected("program not found: " + win32::utf8_from_wide(file).value_or("?"));
}

expected<ProgramOutput, std::string> run_captured(const std::wstring& program,
                                                  const std::vector<std::wstring>& arguments,
                                                  unsigned long creation_flags,
                                                  std::chrono::milliseconds limit) {
  ProgramOutput result;
  OutputPipe out, err;
  // On a failure here the handles opened so far close as the Handle members go out of scope.
  if (auto opened = open_output(out, result.out); !opened) return unexpected(opened.error());
  if (auto opened = open_output(err, result.err); !opened) return unexpected(opened.error());
  // Standard input: a pipe whose writing end is closed at once, so the child reads nothing.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE input_read = nullptr, input_write = nullptr;
  if (!::CreatePipe(&input_read, &input_write, &inherit, 0))
    return unexpected(failed("CreatePipe"));
  // Only the reading end reaches the child; closing the writing end next makes the child's reads
  // see end of input.
  Handle input(input_read);
  ::CloseHandle(input_write);

  // The program path is quoted the same way as the first word of the command line.
  std::wstring command_line = quote_argument(program);
  for (const auto& argument : arguments) command_line += L' ' + quote_argument(argument);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.h;
  startup.hStdOutput = out.childs.h;
  startup.hStdError = err.childs.h;
  PROCESS_INFORMATION child{};
  // Inheriting handles passes the three standard handles; the null environment and folder mean the
  // parent's are used.
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        creation_flags | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup,
                        &child)) {
    return unexpected(failed("CreateProcessW"));
  }
  Handle process(child.hProcess);
  ::CloseHandle(child.hThread);
  // Only the child holds the writing ends now, so the reads end when it (and whatever it
  // handed them to) is done.
  input.reset();
  out.childs.reset();
  err.childs.reset();

  const auto deadline = Clock::now() + limit;
  bool exited = false;
  for (;;) {
    start_read(out);
    start_read(err);
    // The loop ends only after exit and both ends of output, so output written just before exit is
    // still read.
    if (exited && out.ended && err.ended) break;
    HANDLE waits[3];
    OutputPipe* owners[3] = {};
    DWORD count = 0;
    for (OutputPipe* pipe : {&out, &err}) {
      if (pipe->reading) {
        owners[count] = pipe;
        waits[count++] = pipe->done.h;
      }
    }
    // The process handle is waited on until it signals once, then left out.
    if (!exited) waits[count++] = process.h;
    // Rounding up keeps the wait from ending before the deadline; a passed deadline gives a zero
    // wait that only catches what already signalled.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    DWORD woke =
        ::WaitForMultipleObjects(count, waits, FALSE, left > 0 ? static_cast<DWORD>(left) : 0);
    // On timeout or a failed wait the child is ended if still running and pending reads are
    // cancelled before the handles close.
    if (woke == WAIT_TIMEOUT || woke >= WAIT_OBJECT_0 + count) {
      const DWORD error = ::GetLastError();
      if (!exited) ::TerminateProcess(process.h, 1);
      cancel_read(out);
      cancel_read(err);
      if (woke == WAIT_TIMEOUT) {
        return unexpected("the program did not end within " + std::to_string(limit.count()) +
                          " ms");
      }
      return unexpected(failed("WaitForMultipleObjects", error));
    }
    // owners maps the index back to a pipe; the slot after the pipes is the process.
    const DWORD index = woke - WAIT_OBJECT_0;
    if (owners[index]) {
      finish_read(*owners[index]);
    } else {
      exited = true;
    }
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process.h, &code);
  result.exit_code = code;
  return result;
}

std::optional<std::string> find_window_title(std::string_view image_name) {
  auto program = find_program(L"tasklist");
  if (!program) return std::nullopt;
  const std::wstring filter = L"imagename eq " + win32::wide_from_utf8(image_name);
  // /v adds the window title column, /nh drops the header and /fi keeps only rows of this image
  // name; kTasklistLimit bounds the run.
  auto run = run_captured(*program, {L"/fo", L"csv", L"/v", L"/nh", L"/fi", filter},
                          CREATE_NO_WINDOW, kTasklistLimit);
  if (!run) return std::nullopt;
  // Only standard output is parsed for the title.
  return title_from_tasklist_csv(run->out, image_name);
}
}  // namespace orvi::system
