#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "discord/ipc_frame.hpp"

namespace {
// The fuzz input as the byte stream the Discord client sends back.
class MemoryEndpoint final : public orvi::discord::IpcEndpoint {
 public:
  MemoryEndpoint(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool open(int) override { return true; }
  bool is_open() const override { return true; }
  orvi::expected<void, orvi::discord::IoError> read_exact(std::span<std::uint8_t> out,
                                                          orvi::discord::Deadline) override {
    if (size_ - pos_ < out.size()) {
      return orvi::unexpected(orvi::discord::IoError{false, orvi::discord::kFillError});
    }
    if (!out.empty()) std::memcpy(out.data(), data_ + pos_, out.size());
    pos_ += out.size();
    return {};
  }
  orvi::expected<void, orvi::discord::IoError> write_all(
      std::span<const std::span<const std::uint8_t>>, orvi::discord::Deadline) override {
    return {};
  }
  void close() override {}

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};
}  // namespace

// Any reply stream is read within the limits and either accepted or refused with a text;
// an accepted payload is always UTF-8 and never longer than the limit; the wait for READY
// over the whole stream ends with success or a text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orvi::discord::ReadLimits limits;
  {
    MemoryEndpoint endpoint(data, size);
    auto frame =
        orvi::discord::read_reply_frame(endpoint, limits, std::chrono::steady_clock::now());
    if (!frame && frame.error().empty()) std::abort();
    if (frame && frame->payload.size() > limits.max_reply_length) std::abort();
    if (frame) {
      auto ready = orvi::discord::handshake_reply_is_ready(*frame);
      if (!ready && ready.error().empty()) std::abort();
      if (ready && !orvi::discord::utf8_error(frame->payload).empty()) std::abort();
    }
  }
  MemoryEndpoint endpoint(data, size);
  auto connected = orvi::discord::read_handshake(endpoint, limits);
  if (!connected && connected.error().empty()) std::abort();
  return 0;
}
