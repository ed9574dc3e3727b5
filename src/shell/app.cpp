/*
 * Builds and runs the desktop shell. AppBuilder::build opens GTK, moves the collected hooks and
 * states into a new App, and wires the built-in services into the bridge router. It then starts
 * the registered services in order, and only after that creates the WebKit context that serves the
 * embedded assets over the orvi scheme and watches downloads. A start that finds a running
 * instance stops inside that loop and returns handed_over with no App. App::run queues first_event
 * at high priority, which creates one window per configured entry and runs the setup hook, then
 * blocks in the GLib main loop until request_exit quits it. The ServiceHost closures share one
 * slot that points at the App only between build and failure, so calls outside that span either do
 * nothing or end the process directly.
 */
#include "shell/app.hpp"

#include <fmt/format.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/bridge_script.hpp"
#include "shell/builtin_services.hpp"
#include "shell/data_folder.hpp"
#include "shell/download_folder.hpp"
#include "shell/event_name.hpp"
#include "shell/invoke_key.hpp"
#include "shell/kept_storage.hpp"
#include "shell/main_thread.hpp"
#include "shell/no_display.hpp"
#include "shell/page_events.hpp"
#include "shell/render_probe.hpp"
#include "shell/webkit_workarounds.hpp"

namespace orvi::shell {
namespace {
void serve_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<App*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<ServedAsset> asset;
  if (uri && std::string_view(uri).starts_with("orvi://localhost/") && path)
    asset = serve_asset(app->context().assets, path);
  GInputStream* stream = nullptr;
  gint64 length = 0;
  if (asset) {
    length = static_cast<gint64>(asset->body.size());
    // The decompressed body moves to the heap so the GBytes can point at it without a copy. The
    // free function deletes the vector when the last reference to the bytes goes, which can be
    // after this handler has returned.
    auto* body = new std::vector<std::uint8_t>(std::move(asset->body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(),
        [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
    stream = g_memory_input_stream_new_from_bytes(bytes);
    // The memory stream takes its own reference to the bytes, so dropping ours here leaves the
    // body alive for as long as the stream reads it.
    g_bytes_unref(bytes);
  } else {
    static constexpr char kNotFound[] = "Not Found";
    // sizeof counts the terminating NUL, hence the minus one: the page receives the 9 bytes of Not
    // Found.
    length = sizeof kNotFound - 1;
    // No destroy function is given because the text has static storage and outlives the stream.
    stream = g_memory_input_stream_new_from_data(kNotFound, length, nullptr);
  }
  // The same length goes into the response and into the Content-Length header below, so the two
  // always agree.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, asset ? 200 : 404, asset ? "OK" : "Not Found");
  std::string type(asset ? asset->content_type : "text/plain");
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // Without headers of its own the page's fetch() sees no content type at all.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  soup_message_headers_replace(headers, "Content-Length", std::to_string(length).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

#ifdef ORVI_WEBVIEW_AUTOMATION
// WebDriver drives our own window: every new browsing context it asks for is window "main".
WebKitWebView* automation_view(WebKitAutomationSession*, gpointer data) {
  // Null when no window is labelled main or its widget is gone, because window() skips both cases.
  Window* w = static_cast<App*>(data)->window("main");
  return w ? w->web_view() : nullptr;
}

void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* app = static_cast<App*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app->context().product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  // Missing or non-numeric parts stay 0: a version of 1.4 reports 1, 4, 0.
  std::sscanf(app->context().version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), app);
}
#endif

// Joins the base and the identifier with one slash; used here for the cache folder under the user
// cache directory.
std::string data_folder(const std::string& base, const std::string& identifier) {
  return std::string(base) + "/" + identifier;
}

// A download goes into the user's download folder under the page's exact name and never
// replaces a file (download_folder.hpp); one that cannot be saved tells the page why.
void report_download_failure(App& app, const std::string& name, const std::string& reason) {
  (void)app.emit(page_events::download_failed, {{"name", name}, {"reason", reason}});
}

// Always returns TRUE, so this handler alone decides the destination. The file name comes from the
// request URI and WebKit's suggestion, and reserve_download claims a path in the download folder.
// When no path can be reserved, the page hears why and the download is cancelled.
gboolean decide_destination(WebKitDownload* download, const gchar* suggested, gpointer data) {
  auto& app = *static_cast<App*>(data);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const std::string name = download_name(uri ? uri : "", suggested ? suggested : "");
  const std::string folder = download_folder();
  auto path = reserve_download(folder, name);
  if (!path) {
    report_download_failure(app, name, path.error());
    webkit_download_cancel(download);  // its "failed" finds nothing reserved
    return TRUE;
  }
  // The reserved path and the name ride on the download object so that download_failed can remove
  // the file and report the name; g_free releases both together with the download.
  g_object_set_data_full(G_OBJECT(download), "orvi-reserved", g_strdup(path->c_str()), g_free);
  g_object_set_data_full(G_OBJECT(download), "orvi-name", g_strdup(name.c_str()), g_free);
  // The reservation leaves a file at this path (the one download_failed removes), so WebKit must
  // be allowed to write over it.
  webkit_download_set_allow_overwrite(download, TRUE);
  // This web view takes the destination as a URI: a path with a space in it went nowhere.
  gchar* destination = g_filename_to_uri(path->c_str(), nullptr, nullptr);
  // Falls back to the plain path when conversion returns null.
  webkit_download_set_destination(download, destination ? destination : path->c_str());
  g_free(destination);
  return TRUE;
}

// A download that fails leaves no empty file behind under the name it took.
void download_failed(WebKitDownload* download, GError* error, gpointer data) {
  auto* path = static_cast<const char*>(g_object_get_data(G_OBJECT(download), "orvi-reserved"));
  // Only a download that got a reservation carries this data, so one cancelled in
  // decide_destination, already reported there, ends here without a second report.
  if (!path) return;
  unlink(path);
  auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(download), "orvi-name"));
  // The reason is worded from the folder the file was meant for, together with WebKit's own error
  // message when there is one.
  gchar* folder = g_path_get_dirname(path);
  report_download_failure(*static_cast<App*>(data), name ? name : "",
                          download_failure_reason(folder, error ? error->message : ""));
  g_free(folder);
}

// Connected per download, so each download's handlers receive that download and the same App
// pointer.
void download_started(WebKitWebContext*, WebKitDownload* download, gpointer app) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), app);
  g_signal_connect(download, "failed", G_CALLBACK(download_failed), app);
}
}  // namespace

// Holds the one reference to the web context, dropped when the App is destroyed.
struct App::WebContext {
  WebKitWebContext* context = nullptr;
  ~WebContext() {
    if (context) g_object_unref(context);
  }
};

// The single-instance service as one of the ordered services: starting it is the moment a
// later start hands over.
class AppBuilder::SingleInstanceService : public Service {
 public:
  explicit SingleInstanceService(HandOverCallback callback) : callback_(std::move(callback)) {}
  ~SingleInstanceService() override {
    // Removing the watch keeps on_ready from ever running with a destroyed service as its data.
    if (source_) g_source_remove(source_);
  }
  std::string_view name() const override { return "single-instance"; }
  // Offers no page operations, so any plugin:single-instance call is answered as not found.
  bool handle(std::string_view, const nlohmann::json&, Responder) override { return false; }
  expected<void, std::string> start(ServiceHost&, const AppContext& context) override {
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    // The environment value wins only when set and non-empty; otherwise GLib's user runtime
    // directory is used.
    std::string dir = runtime && *runtime ? runtime : g_get_user_runtime_dir();
    HandOver mine = current_process_hand_over();
    mine.startup_id = startup_id;
    // Yields the role of this process; an error here fails the whole build.
    auto role = instance_.start(dir, context.identifier, mine);
    if (!role) return unexpected(role.error());
    handed_over = *role == SingleInstance::Role::handed_over;
    // Only the instance that stays running listens; the watch calls on_ready each time the socket
    // becomes readable.
    if (!handed_over) source_ = g_unix_fd_add(instance_.listen_fd(), G_IO_IN, on_ready, this);
    return {};
  }
  App* app = nullptr;
  bool handed_over = false;
  std::string startup_id;  // this start's own, taken before GTK consumes it
  SingleInstance instance_;

 private:
  // Takes one hand-over per wake-up and always keeps the watch. A failed accept, or a hand-over
  // arriving before build has set app, is dropped without calling the callback.
  static gboolean on_ready(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<SingleInstanceService*>(data);
    auto hand_over = self->instance_.accept_one();
    if (!hand_over || !self->app) return G_SOURCE_CONTINUE;
    // The later start's launch id goes to the app first, so its startup notification ends when a
    // window shows.
    if (!hand_over->startup_id.empty()) self->app->take_startup_id(hand_over->startup_id);
    self->callback_(*self->app, *hand_over);
    return G_SOURCE_CONTINUE;
  }
  HandOverCallback callback_;
  guint source_ = 0;
};

App::~App() = default;

// False before run has entered the loop or after it has returned; the host then falls back to
// exit_now.
bool App::request_exit(int code) {
  if (!loop_ || !loop_running_) return false;
  exit_code_ = code;
  // Quitting only makes g_main_loop_run return; run then flushes the tray and finishes the storage
  // keeper before handing back the code.
  g_main_loop_quit(reinterpret_cast<GMainLoop*>(loop_));
  return true;
}

void App::release_before_exec() {
  if (single_instance_) single_instance_->release();
}

// Skips run's tail. It releases the single instance, flushes the tray and every stdio stream, then
// calls _exit, which runs no destructors and no atexit handlers.
void App::exit_now(int code) {
  release_before_exec();
  if (tray_) tray_->flush();
  std::fflush(nullptr);
  _exit(code);
}

// A window whose widget is gone is skipped, so the label of a closed window finds nothing.
Window* App::window(std::string_view label) {
  for (auto& w : windows_)
    if (w->label() == label && w->widget()) return w.get();
  return nullptr;
}

// An invalid name is refused before any script is built. Windows that are gone or show a foreign
// page are skipped, and success is returned even when no window received the event.
expected<void, std::string> App::emit(std::string_view event, const nlohmann::json& payload) {
  if (!valid_event_name(event)) return unexpected(invalid_event_name(event));
  auto script = event_script(event, payload);
  for (auto& w : windows_)
    if (w->widget() && w->shows_own_page()) w->evaluate(script);
  return {};
}

expected<void, std::string> App::build_tray(TrayIconSetup setup) {
  auto tray = Tray::create(*this, std::move(setup), context_.product_name);
  if (!tray) return unexpected(tray.error());
  tray_ = std::move(*tray);
  return {};
}

// Only the first window that still has a widget receives the id.
void App::take_startup_id(const std::string& id) {
  for (auto& w : windows_) {
    if (w->widget()) {
      w->set_startup_id(id);
      return;
    }
  }
  // No window to show: the launch ends here rather than at the desktop's time-out.
  gdk_notify_startup_complete_with_id(id.c_str());
}

void App::window_event(Window& window, WindowEvent& event) {
  // Handlers run in registration order, and each sees the changes the earlier ones made to the
  // same event.
  for (auto& handler : window_handlers_) handler(*this, window, event);
}

void App::route(Window& window, const nlohmann::json& message, Responder respond) {
  // Whether the sender shows our own page goes along, since the router refuses everything else.
  router_->route(message, window.shows_own_page(), std::move(respond));
}

void App::first_event() {
  // WindowHost is a private base, so the windows can only be given it from inside App.
  WindowHost& host = *this;
  for (const auto& config : context_.windows) {
    auto window = std::make_unique<Window>(host, config, web_->context, automation_);
    const std::string uri =
        context_.dev_url ? *context_.dev_url : "orvi://localhost/" + config.page;
    window->load(uri);
    windows_.push_back(std::move(window));
  }
  if (setup_) {
    if (auto ok = setup_(*this); !ok) {
      std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n",
                   ok.error().c_str());
      // A failed setup hook ends the process with code 101 without returning through run.
      exit_now(101);
    }
  }
}

int App::run() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  loop_ = reinterpret_cast<struct _GMainLoop*>(loop);
  // High priority puts the first event ahead of the default-priority sources already pending when
  // the loop starts.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        static_cast<App*>(data)->first_event();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  // The flag brackets the loop exactly, which is what request_exit checks.
  loop_running_ = true;
  g_main_loop_run(loop);
  loop_running_ = false;
  if (tray_) tray_->flush();
  // The session's last writes into the kept copy; a disk that hangs does not hold the exit.
  if (keeper_) keeper_->finish(std::chrono::seconds(2));
  return exit_code_;
}

// The slot is shared by the host closures and by build. It is null until build stores the App and
// is set back to null when build fails or hands over.
AppBuilder::AppBuilder() : app_slot_(std::make_shared<App*>(nullptr)) {
  host_.post = post_to_main;
  host_.emit = [slot = app_slot_](std::string_view event, nlohmann::json payload) {
    if (*slot) (void)(*slot)->emit(event, payload);
  };
  host_.request_exit = [slot = app_slot_](int code) {
    // With no App yet, an exit request ends the process at once.
    if (!*slot) _exit(code);
    // The App exists but its loop is not running, so the loop cannot be quit and the process ends
    // directly.
    if (!(*slot)->request_exit(code)) (*slot)->exit_now(code);
  };
  host_.release_before_exec = [slot = app_slot_] {
    if (*slot) (*slot)->release_before_exec();
  };
}
AppBuilder::~AppBuilder() = default;

AppBuilder& AppBuilder::single_instance(HandOverCallback on_hand_over) {
  auto service = std::make_unique<SingleInstanceService>(std::move(on_hand_over));
  // Kept so build can recognise this service among the others while it starts them.
  single_ = service.get();
  services_.push_back(std::move(service));
  return *this;
}
AppBuilder& AppBuilder::service(std::unique_ptr<Service> service) {
  services_.push_back(std::move(service));
  return *this;
}
AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}
AppBuilder& AppBuilder::on_window_event(WindowEventHandler handler) {
  window_handlers_.push_back(std::move(handler));
  return *this;
}
AppBuilder& AppBuilder::commands(CommandsFactory factory) {
  commands_ = std::move(factory);
  return *this;
}

// Order matters throughout. The program name and environment workarounds come before GTK and any
// thread, and the App slot is filled before the services start so their host calls reach it. The
// web context is created only after every service has started, so a hand-over never creates one.
expected<AppBuilder::Built, std::string> AppBuilder::build(AppContext context) {
  // The window's class (X11 WM_CLASS, Wayland app id) is the identifier whatever our file is
  // called, so desktops match the window to its desktop entry.
  g_set_prgname(context.identifier.c_str());
  // Before any thread or web process starts.
  const char* skipped = g_getenv("ORVI_SKIP_WORKAROUNDS");
  apply_environment_workarounds(skipped ? skipped : "");
  g_set_application_name(context.product_name.c_str());
  // GTK takes the launch's startup id out of the environment when it starts; a start that
  // hands over passes it on instead.
  if (const char* id = g_getenv("DESKTOP_STARTUP_ID"); id && single_) single_->startup_id = id;
  // Without a display the build fails with a text describing the display situation, and no App is
  // created.
  if (!gtk_init_check(nullptr, nullptr)) return unexpected(no_display_text(g_getenv));
  std::unique_ptr<App> app(new App());
  App& a = *app;
  a.context_ = std::move(context);
  a.states_ = std::move(states_);
  a.setup_ = std::move(setup_);
  a.window_handlers_ = std::move(window_handlers_);
  a.invoke_key_ = make_invoke_key();
  a.render_mode_ = detect_render_mode();
#ifdef ORVI_WEBVIEW_AUTOMATION
  const char* automation = g_getenv("ORVI_WEBVIEW_AUTOMATION");
  a.automation_ = automation && std::strcmp(automation, "1") == 0;
#endif
  *app_slot_ = &a;
  a.host_ = host_;

  // The shell's own services, then the bridge in front of all of them.
  a.builtin_.push_back(
      make_window_service([&a](std::string_view label) { return a.window(label); }));
  a.builtin_.push_back(
      make_event_service([&a](std::string_view event, const nlohmann::json& payload) {
        return a.emit(event, payload);
      }));
  a.builtin_.push_back(make_app_service(a.context_));
  // The router checks grants against one label: the first configured window's, or main when none
  // is configured.
  const std::string main_label = a.context_.windows.empty() ? "main" : a.context_.windows[0].label;
  a.router_ = std::make_unique<BridgeRouter>(a.context_.grants, main_label, a.invoke_key_);
  // The built-in services are added first, and the map keeps one entry per name, so a registered
  // service with the same name replaces a built-in one in routing.
  for (auto& s : a.builtin_) a.router_->add_service(*s);
  if (commands_) a.router_->set_commands(commands_(a));

  // The registered services in order; the single instance comes first, so a later start
  // ends here, before any window or web process exists.
  if (single_) single_->app = &a;
  for (auto& service : services_) {
    // A failing service ends the build; its error is returned and the unfinished App is destroyed
    // with its unique_ptr.
    if (auto ok = service->start(a.host_, a.context_); !ok) {
      *app_slot_ = nullptr;
      return unexpected(ok.error());
    }
    if (single_ && service.get() == single_ && single_->handed_over) {
      *app_slot_ = nullptr;
      // Services registered after the single instance never start in a start that hands over.
      return Built{nullptr, true};
    }
    if (service.get() == single_) a.single_instance_ = &single_->instance_;
    // A service becomes reachable from the page only after its start has succeeded.
    a.router_->add_service(*service);
  }
  a.services_ = std::move(services_);

  a.web_ = std::make_unique<App::WebContext>();
  const std::string data_dir = data_folder_path(a.context_.identifier);
  const std::string cache_dir = data_folder(g_get_user_cache_dir(), a.context_.identifier);
  // Before the web view opens its storage: a database it lost is brought back first.
  a.storage_report_ = report_json(prepare_data_folder(data_dir));
  a.keeper_ = std::make_unique<StorageKeeper>(data_dir);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  a.web_->context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  WebKitWebContext* web = a.web_->context;
  // One local page that never navigates: no back/forward cache; the memory and disk caches
  // stay for the preview's remote images.
  webkit_web_context_set_cache_model(web, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  // The handler receives the App's address, which stays valid because the context is owned by that
  // App.
  webkit_web_context_register_uri_scheme(web, "orvi", serve_scheme, &a, nullptr);
  g_signal_connect(web, "download-started", G_CALLBACK(download_started), &a);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, "orvi");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "orvi");
#ifdef ORVI_WEBVIEW_AUTOMATION
  if (a.automation_) {
    webkit_web_context_set_automation_allowed(web, TRUE);
    g_signal_connect(web, "automation-started", G_CALLBACK(automation_started), &a);
  }
#endif
  return Built{std::move(app), false};
}
}  // namespace orvi::shell
