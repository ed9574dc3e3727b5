#pragma once
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"
#include "common/state_registry.hpp"
#include "shell/app_context.hpp"
#include "shell/bridge_router.hpp"
#include "shell/render_mode.hpp"
#include "shell/service.hpp"
#include "shell/single_instance.hpp"
#include "shell/tray.hpp"
#include "shell/window.hpp"

namespace orvi::shell {
class App;
class StorageKeeper;
using SetupHook = std::function<expected<void, std::string>(App&)>;
using WindowEventHandler = std::function<void(App&, Window&, WindowEvent&)>;
using HandOverCallback = std::function<void(App&, const HandOver&)>;
// Builds the way to the program's own commands once the application exists.
using CommandsFactory = std::function<CommandHandler(App&)>;

// The running application: its windows, managed states, tray and event delivery. Lives on
// the main thread for the whole process. Its windows reach it only as their WindowHost.
class App : private WindowHost {
 public:
  ~App();
  StateRegistry& states() { return states_; }
  const AppContext& context() const override { return context_; }
  // Chosen once at start, before any web view exists.
  RenderMode render_mode() const override { return render_mode_; }

  // Queues the end of the window loop with `code`; false once the loop has stopped.
  bool request_exit(int code);
  // Releases the single-instance socket and ends the process at once.
  [[noreturn]] void exit_now(int code);
  // Releases what must not survive an exec (the single-instance socket and lock).
  void release_before_exec();

  Window* window(std::string_view label);
  // A later start's launch: completed when its window shows (or at once when none exists).
  void take_startup_id(const std::string& id);
  // Sends the event to every page of our own origin; the name is checked first.
  expected<void, std::string> emit(std::string_view event, const nlohmann::json& payload) override;
  // Creates the tray icon and keeps it until the process ends. Without a session bus or a
  // tray host the program simply has no tray.
  expected<void, std::string> build_tray(TrayIconSetup setup);
  // Whether a tray host shows our icon now, so that a hidden window can be found again.
  bool tray_shown() const { return tray_ && tray_->host_present(); }

  // Runs the window loop until an exit request; returns its code. Creates the windows and
  // calls the set-up hook on the loop's first event.
  int run();

 private:
  friend class AppBuilder;
  App() = default;
  void first_event();
  const std::string& invoke_key() const override { return invoke_key_; }
  const nlohmann::json& storage_report() const override { return storage_report_; }
  void window_event(Window& window, WindowEvent& event) override;
  void route(Window& window, const nlohmann::json& message, Responder respond) override;

  AppContext context_;
  StateRegistry states_;
  std::vector<std::unique_ptr<Service>> services_;
  std::vector<std::unique_ptr<Service>> builtin_;
  std::unique_ptr<BridgeRouter> router_;
  ServiceHost host_;
  SetupHook setup_;
  std::vector<WindowEventHandler> window_handlers_;
  std::vector<std::unique_ptr<Window>> windows_;
  std::unique_ptr<Tray> tray_;
  SingleInstance* single_instance_ = nullptr;
  struct WebContext;
  std::unique_ptr<WebContext> web_;
  std::string invoke_key_;
  nlohmann::json storage_report_;
  std::unique_ptr<StorageKeeper> keeper_;
  bool automation_ = false;
  RenderMode render_mode_ = RenderMode::gpu;
  struct _GMainLoop* loop_ = nullptr;
  bool loop_running_ = false;
  int exit_code_ = 0;
};

// Collects services, states and hooks, then builds the application: the services start in
// registration order while building, the windows come on the first event.
class AppBuilder {
 public:
  AppBuilder();
  ~AppBuilder();
  // The single-instance service: a later start hands over to the running one and ends.
  AppBuilder& single_instance(HandOverCallback on_hand_over);
  // A plug-in service the page reaches as "plugin:<name>|<operation>".
  AppBuilder& service(std::unique_ptr<Service> service);
  StateRegistry& states() { return states_; }
  // What services may use of the application; usable from registration on (its calls
  // reach the application once it is built).
  const ServiceHost& host() const { return host_; }
  AppBuilder& setup(SetupHook hook);
  AppBuilder& on_window_event(WindowEventHandler handler);
  AppBuilder& commands(CommandsFactory factory);

  // Opens the display, starts every service in order. A start that handed over to a
  // running instance is `handed_over` (the caller then ends with code 0).
  struct Built {
    std::unique_ptr<App> app;
    bool handed_over = false;
  };
  expected<Built, std::string> build(AppContext context);

 private:
  std::vector<std::unique_ptr<Service>> services_;
  class SingleInstanceService;
  SingleInstanceService* single_ = nullptr;
  std::shared_ptr<App*> app_slot_;
  ServiceHost host_;
  StateRegistry states_;
  SetupHook setup_;
  std::vector<WindowEventHandler> window_handlers_;
  CommandsFactory commands_;
};
}  // namespace orvi::shell
