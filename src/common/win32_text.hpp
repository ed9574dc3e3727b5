#pragma once
// Texts across the Windows API: UTF-16 in, UTF-8 out, and the system's words for an error.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace orvi::win32 {
// UTF-8 of a UTF-16 text; nothing when it holds an unpaired surrogate.
inline std::optional<std::string> utf8_from_wide(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  const int n = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(),
                                      static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                        out.data(), n, nullptr, nullptr);
  return out;
}

// UTF-16 of a UTF-8 text; ill-formed bytes become U+FFFD.
inline std::wstring wide_from_utf8(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  }
  return out;
}

// The system's message for a Win32 error code, without its line end.
inline std::string error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring_view message(buffer ? buffer : L"", n);
  while (!message.empty() &&
         (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
    message.remove_suffix(1);
  }
  std::string out = utf8_from_wide(message).value_or("");
  if (buffer) ::LocalFree(buffer);
  if (out.empty()) out = "Windows error " + std::to_string(code);
  return out;
}
}  // namespace orvi::win32
