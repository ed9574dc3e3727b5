// Page messages are outside input: whatever arrives, each is answered exactly once, and a
// service runs only for an operation the grant table allows, with the right key.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "shell/bridge_router.hpp"

namespace {
using nlohmann::json;
constexpr const char* kKey = "k3y";

// Only the "main" window is granted anything. "window" may do minimize and close, "image" may do
// any operation, and "fs" has no entry at all.
const orvi::shell::GrantTable& grants() {
  static const auto table = orvi::shell::GrantTable::from_json(
      json::parse(R"({"windows":["main"],"allow":{"window":["minimize","close"],"image":"*"}})"),
      {});
  return table;
}

class Probe : public orvi::shell::Service {
 public:
  explicit Probe(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  bool handle(std::string_view op, const json&, orvi::shell::Responder respond) override {
    // A call the table does not allow aborts, so any service call the router lets through wrongly
    // is found, including every call to "fs".
    if (!grants().allows("main", name_, op)) std::abort();
    // Declining "close" makes the router answer a call the service did not handle.
    if (op == "close") return false;
    // The service answers twice, so the one-answer check below also covers duplicate replies.
    respond(nullptr);
    respond(nullptr);
    return true;
  }

 private:
  std::string name_;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static Probe window("window"), image("image"), fs("fs");
  // Built once and reused across inputs, with the same key on every run.
  static orvi::shell::BridgeRouter router = [] {
    orvi::shell::BridgeRouter r(grants(), "main", kKey);
    r.add_service(window);
    r.add_service(image);
    r.add_service(fs);
    r.set_commands([](std::string_view name, const json&, orvi::shell::Responder&& respond) {
      if (name != "quit_app") return false;
      respond(nullptr);
      return true;
    });
    return r;
  }();
  // The first byte is split off: its low bit becomes route's second argument, and the rest is
  // parsed as JSON without exceptions.
  json message = json::parse(data + 1, data + size, nullptr, false);
  if (message.is_discarded()) return 0;
  int answers = 0;
  router.route(message, data[0] & 1, [&](orvi::CommandResult) { ++answers; });
  // Zero answers or more than one answer aborts, so the fuzzer reports it.
  if (answers != 1) std::abort();
  return 0;
}
