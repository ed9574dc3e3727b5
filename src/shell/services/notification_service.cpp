/*
 * Implements the "notification" service. The two permission operations answer at once with fixed
 * values. "notify" validates its arguments on the calling thread, then runs show on a Jobs worker
 * and hands the result to the host's post function, which calls the responder. libnotify is
 * initialised lazily on the first show.
 */
#include "shell/services/notification_service.hpp"

#include <fmt/format.h>
#include <libnotify/notify.h>

#include <mutex>

#include "orvi/build_settings.hpp"
#include "shell/service_args.hpp"

namespace orvi::shell::services {
namespace {
// Shows one notification; blocking (a D-Bus round trip), so it runs on a worker.
expected<void, std::string> show(const std::string& title, const std::optional<std::string>& body) {
  // The mutex guards initialisation because several workers may call show at once. If
  // initialisation fails, the next call tries again.
  static std::mutex init_mutex;
  {
    std::lock_guard lock(init_mutex);
    if (!notify_is_initted() && !notify_init(build::kProductName)) {
      return unexpected(std::string("notifications are not available"));
    }
  }
  NotifyNotification* n =
      notify_notification_new(title.c_str(), body ? body->c_str() : nullptr, nullptr);
  GError* error = nullptr;
  bool shown = notify_notification_show(n, &error);
  // The notification object is released right after the show attempt, whatever its result; the
  // error is held separately.
  g_object_unref(n);
  if (!shown) {
    // error can be null even when show fails, hence the fallback text. It is freed only after its
    // message has been copied into text.
    std::string text = fmt::format("could not show the notification: {}",
                                   error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return unexpected(std::move(text));
  }
  return {};
}
}  // namespace

NotificationService::NotificationService(ServiceHost host) : host_(std::move(host)) {}

bool NotificationService::handle(std::string_view operation, const nlohmann::json& args,
                                 Responder respond) {
  using S = NotificationService;
  static constexpr Operation<S> kOperations[] = {
      {"is_permission_granted",
       [](S&, const nlohmann::json&, Responder r) { r(nlohmann::ordered_json(true)); }},
      {"request_permission",
       [](S&, const nlohmann::json&, Responder r) { r(nlohmann::ordered_json("granted")); }},
      {"notify", [](S& s, const nlohmann::json& a, Responder r) { s.notify(a, std::move(r)); }},
  };
  return run_operation<S>(*this, kOperations, operation, args, std::move(respond));
}

void NotificationService::notify(const nlohmann::json& args, Responder respond) {
  ServiceArgs a("notification", "notify", args);
  auto title = a.text("title");
  if (!title) return respond(unexpected(title.error()));
  auto body = a.optional_text("body");
  if (!body) return respond(unexpected(body.error()));
  // The lambda copies title, body, respond and post, so it borrows nothing from the service. It
  // ignores the stop token, so destroying the service waits for a running show to finish.
  jobs_.run([post = host_.post, respond, title = *title, body = *body](std::stop_token) {
    auto shown = show(title, body);
    // The worker never calls respond directly; it goes through post.
    post([respond, shown] {
      respond(shown ? CommandResult(nlohmann::ordered_json(nullptr))
                    : CommandResult(unexpected(shown.error())));
    });
  });
}
}  // namespace orvi::shell::services
