// The physical floor for the shell's whole-process figures: one GTK window with one
// WebKitWebView showing an empty page from a custom scheme, a script message handler that
// echoes what it gets, WebKit automation when ORVI_WEBVIEW_AUTOMATION=1, and the same
// render-mode choice (compositing off on software GL), as the program has. With --ticking
// the page shows one line of text that changes on every second of the wall clock: the floor
// of any page that shows a running timer; --ticking-field adds a focused text field, whose
// blinking caret is the floor of any page being typed in.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

#include "shell/render_probe.hpp"

namespace {
constexpr char kPage[] =
    "<!doctype html><html><head><title>blank</title></head><body></body></html>";
constexpr char kTickingPage[] =
    "<!doctype html><html><head><title>blank</title></head><body>"
    "<div id=t style='font:14px/18px sans-serif;width:120px;height:18px;contain:strict;"
    "font-variant-numeric:tabular-nums'>0:00</div><script>"
    "const t = document.getElementById('t'), start = Date.now();"
    "function tick() {"
    "  const s = Math.floor((Date.now() - start) / 1000);"
    "  t.textContent = Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');"
    "  setTimeout(tick, 1000 - Date.now() % 1000);"
    "}"
    "setTimeout(tick, 1000 - Date.now() % 1000);"
    "if (location.search === '?field') {"
    "  const field = document.createElement('input');"
    "  document.body.append(field);"
    "  field.focus();"
    "}"
    "</script></body></html>";

void serve(WebKitURISchemeRequest* request, gpointer ticking) {
  const char* page = ticking ? kTickingPage : kPage;
  gsize length = std::strlen(page);
  GInputStream* stream = g_memory_input_stream_new_from_data(page, length, nullptr);
  webkit_uri_scheme_request_finish(request, stream, length, "text/html");
  g_object_unref(stream);
}

gboolean echo(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
              gpointer) {
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

WebKitWebView* view_for_automation(WebKitAutomationSession*, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "blank");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(view_for_automation), view);
}
}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(nullptr, nullptr)) return 101;
  bool field = argc > 1 && std::strcmp(argv[1], "--ticking-field") == 0;
  bool ticking = field || (argc > 1 && std::strcmp(argv[1], "--ticking") == 0);
  const char* automation_env = g_getenv("ORVI_WEBVIEW_AUTOMATION");
  bool automation = automation_env && std::strcmp(automation_env, "1") == 0;
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "blank", serve,
                                         ticking ? GINT_TO_POINTER(1) : nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::echo", G_CALLBACK(echo), nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1240, 800);
  gtk_window_set_title(GTK_WINDOW(window), ticking ? "floor" : "blank");
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                              content, "is-controlled-by-automation", automation, nullptr));
  if (orvi::shell::detect_render_mode() == orvi::shell::RenderMode::software)
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(automation_started), view);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view),
                           field ? "blank://localhost/?field" : "blank://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
