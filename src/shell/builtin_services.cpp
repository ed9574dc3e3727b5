/*
 * Builds three services, each a table mapping an operation name to a function from JSON arguments
 * to a result. Window operations look up a window by label at call time, then either act on it or
 * read from it. Event operations check names and hand out listener ids, and emits go through the
 * supplied callback. App operations answer fixed package texts or measure the data folder. Each
 * table is built once, and its lambdas hold copies of what they need.
 */
#include "shell/builtin_services.hpp"

#include <functional>
#include <map>

#include "shell/data_folder.hpp"
#include "shell/event_name.hpp"
#include "shell/service_args.hpp"

namespace orvi::shell {
namespace {
using nlohmann::json;

// A service whose operations are a table of functions from arguments to a result.
class TableService : public Service {
 public:
  using Operation = std::function<CommandResult(const json& args)>;
  // The map is keyed with std::less<> so handle can look up a string_view without building a
  // std::string.
  TableService(std::string name, std::map<std::string, Operation, std::less<>> ops)
      : name_(std::move(name)), ops_(std::move(ops)) {}
  std::string_view name() const override { return name_; }
  // An unknown operation returns false without responding, so the caller answers it. A known one
  // responds exactly once, before returning.
  bool handle(std::string_view operation, const json& args, Responder respond) override {
    auto it = ops_.find(operation);
    if (it == ops_.end()) return false;
    respond(it->second(args));
    return true;
  }

 private:
  std::string name_;
  std::map<std::string, Operation, std::less<>> ops_;
};

// Re-parses the dump as ordered_json to make a command result. A plain json object holds its keys
// sorted, so the result keeps that sorted order.
CommandResult to_result(const json& value) {
  return nlohmann::ordered_json::parse(value.dump());
}

std::string label_of(const json& args) {
  const json* label = ServiceArgs::member(args, "label");
  return label && label->is_string() ? label->get<std::string>() : std::string("main");
}
}  // namespace

std::unique_ptr<Service> make_window_service(FindWindow find_window) {
  // Every operation acts on the window named by `label` (the page's own, "main").
  auto on_window = [find = std::move(find_window)](
                       std::function<CommandResult(Window&)> body) -> TableService::Operation {
    // The lookup happens on every call, so the operation acts on whatever window has that label at
    // the time; if none has it, the answer is "window not found".
    return [find, body](const json& args) -> CommandResult {
      Window* w = find(label_of(args));
      if (!w) return command_error("window not found");
      return body(*w);
    };
  };
  // act turns a no-argument Window member function into an operation that answers null. query
  // passes a reader's json answer through to_result.
  auto act = [on_window](void (Window::*action)()) {
    return on_window([action](Window& w) -> CommandResult {
      (w.*action)();
      return nullptr;
    });
  };
  auto query = [on_window](std::function<json(const Window&)> read) {
    return on_window([read](Window& w) -> CommandResult { return to_result(read(w)); });
  };
  return std::make_unique<TableService>(
      "window",
      std::map<std::string, TableService::Operation, std::less<>>{
          {"minimize", act(&Window::minimize)},
          {"toggle_maximize", act(&Window::toggle_maximize)},
          {"close", act(&Window::request_close)},
          {"hide", act(&Window::hide)},
          {"show", act(&Window::show)},
          {"set_focus", act(&Window::set_focus)},
          {"start_dragging", act(&Window::start_dragging)},
          {"set_theme",
           [on_window](const json& args) -> CommandResult {
             // The theme is checked before the window lookup, so a bad theme gets the argument
             // error even when no such window exists. The contains check also makes the const
             // args["theme"] reads valid. Example: "dark" sets dark true, while "Dark" is
             // rejected.
             const bool named = args.is_object() && args.contains("theme") &&
                                (args["theme"] == "dark" || args["theme"] == "light");
             if (!named)
               return command_error("invalid args `theme`: expected \"dark\" or \"light\"");
             // The built operation runs at once with the same args, so the label lookup and
             // "window not found" behave as in every other operation.
             return on_window([dark = args["theme"] == "dark"](Window& w) -> CommandResult {
               w.set_dark_theme(dark);
               return nullptr;
             })(args);
           }},
          {"is_maximized", query([](const Window& w) { return json(w.is_maximized()); })},
          {"is_minimized", query([](const Window& w) { return json(w.is_minimized()); })},
          {"is_fullscreen", query([](const Window& w) { return json(w.is_fullscreen()); })},
          {"is_focused", query([](const Window& w) { return json(w.is_focused()); })},
          {"is_decorated", query([](const Window& w) { return json(w.is_decorated()); })},
          {"is_resizable", query([](const Window& w) { return json(w.is_resizable()); })},
          {"is_visible", query([](const Window& w) { return json(w.is_visible()); })},
          {"title", query([](const Window& w) { return json(w.title()); })},
          {"prefers_dark_theme",
           query([](const Window& w) { return json(w.prefers_dark_theme()); })},
          {"scale_factor", query([](const Window& w) { return json(w.scale_factor()); })},
          {"inner_size", query([](const Window& w) { return w.inner_size(); })},
          {"outer_size", query([](const Window& w) { return w.outer_size(); })},
          {"outer_position", query([](const Window& w) { return w.outer_position(); })},
      });
}

std::unique_ptr<Service> make_event_service(EmitEvent emit_event) {
  // Listener handlers live in the page; the native side only checks names and hands out
  // ids, so that listening goes through the same grant check as everything else.
  auto next_id = std::make_shared<long long>(0);
  // Shared by listen, unlisten and emit: the name must be a string that passes valid_event_name.
  auto name_arg = [](const json& args) -> expected<std::string, std::string> {
    const json* event = ServiceArgs::member(args, "event");
    if (!event || !event->is_string()) return unexpected(std::string("missing event name"));
    auto name = event->get<std::string>();
    if (!valid_event_name(name)) return unexpected(invalid_event_name(name));
    return name;
  };
  auto emit = [emit_event = std::move(emit_event), name_arg](const json& args) -> CommandResult {
    auto name = name_arg(args);
    if (!name) return command_error(name.error());
    const json* payload = ServiceArgs::member(args, "payload");
    // A missing payload is sent as JSON null, and an error from emit_event becomes the command's
    // error.
    auto sent = emit_event(*name, payload ? *payload : json());
    if (!sent) return command_error(sent.error());
    return nullptr;
  };
  return std::make_unique<TableService>(
      "event", std::map<std::string, TableService::Operation, std::less<>>{
                   {"listen",
                    [name_arg, next_id](const json& args) -> CommandResult {
                      auto name = name_arg(args);
                      if (!name) return command_error(name.error());
                      // Every copy of this lambda shares the counter through the pointer, so ids
                      // keep rising across events: the first listen gets 1, the next 2.
                      return ++*next_id;
                    }},
                   {"unlisten",
                    [name_arg](const json& args) -> CommandResult {
                      auto name = name_arg(args);
                      if (!name) return command_error(name.error());
                      // Only the name is checked; the id is not looked up, so unlistening an
                      // unknown id still answers null.
                      return nullptr;
                    }},
                   {"emit", emit},
                   {"emit_to", emit},  // one window: every target is the main page
               });
}

namespace {
// The room for a write of the stored text's `length` (UTF-16 units); none: room to open.
CommandResult data_folder_command(const std::string& folder, const json& args) {
  // A given length must be a non-negative JSON integer; without one, 0 asks only for room to open
  // the storage. Example: a length of 3000 is 6000 bytes, which is 2 pages plus 4 table pages; 6 ×
  // 4120 + 32768 makes 57488 bytes that must be free.
  const json* length = ServiceArgs::member(args, "length");
  if (length && (!length->is_number_integer() || length->get<std::int64_t>() < 0))
    return command_error(
        ServiceArgs("app", "data_folder", args).error("length", "expected a length"));
  const std::size_t units = length ? length->get<std::size_t>() : 0;
  return nlohmann::ordered_json(report_json(data_folder_room(folder, units)));
}
}  // namespace

std::unique_ptr<Service> make_app_service(const AppContext& ctx) {
  // The text is captured by value when the table is built, so the answer ignores args and stays
  // the same for the service's life.
  auto text = [](std::string value) -> TableService::Operation {
    return [value](const json&) -> CommandResult { return value; };
  };
  return std::make_unique<TableService>(
      "app",
      std::map<std::string, TableService::Operation, std::less<>>{
          {"name", text(ctx.package.name)},
          {"version", text(ctx.package.version)},
          {"identifier", text(ctx.identifier)},
          {"data_folder", [folder = data_folder_path(ctx.identifier)](
                              const json& args) { return data_folder_command(folder, args); }},
      });
}
}  // namespace orvi::shell
