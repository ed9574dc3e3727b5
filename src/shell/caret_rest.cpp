#include "shell/caret_rest.hpp"

#include <gtk/gtk.h>

#include <utility>

namespace orvi::shell {
namespace {
// WebKit reads the blink time as the whole on-and-off cycle: this one never comes round.
// Turning the blink off instead makes WebKit's caret repaint on every frame.
constexpr int kRestingBlinkTimeMs = G_MAXINT;

// WebKit picks up a new blink time only when the caret restarts: letting go of the field's
// selection and placing it again, in one task (no key can come between), restarts it shown.
constexpr const char* kRestartCaret = R"js((() => {
  const field = document.activeElement;
  if (!(field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement)) return;
  const { selectionStart: start, selectionEnd: end, selectionDirection: direction } = field;
  if (start === null || end === null) return;
  document.getSelection()?.removeAllRanges();
  field.setSelectionRange(start, end, direction ?? undefined);
})();)js";

GtkSettings* settings() {
  return gtk_settings_get_default();
}
}  // namespace

CaretRest::CaretRest(GtkWidget* toplevel, GtkWidget* view,
                     std::function<void(const std::string&)> run_script)
    : toplevel_(toplevel), view_(view), run_script_(std::move(run_script)) {
  g_signal_connect(view_, "key-press-event", G_CALLBACK(on_input), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_input), this);
  g_signal_connect(toplevel_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(toplevel_, "focus-out-event", G_CALLBACK(on_focus_out), this);
}

CaretRest::~CaretRest() {
  disarm();
  wake();
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(toplevel_, this);
}

int CaretRest::on_input(GtkWidget*, void*, CaretRest* self) {
  self->wake();
  self->arm();
  return FALSE;
}

int CaretRest::on_focus_in(GtkWidget*, void*, CaretRest* self) {
  self->arm();
  return FALSE;
}

int CaretRest::on_focus_out(GtkWidget*, void*, CaretRest* self) {
  // WebKit stops the caret of a window without focus by itself.
  self->disarm();
  self->wake();
  return FALSE;
}

int CaretRest::on_timeout(void* raw) {
  auto* self = static_cast<CaretRest*>(raw);
  self->timer_ = 0;
  self->rest();
  return G_SOURCE_REMOVE;
}

void CaretRest::arm() {
  disarm();
  gboolean blink = TRUE;
  int timeout_s = 0;
  g_object_get(settings(), "gtk-cursor-blink", &blink, "gtk-cursor-blink-timeout", &timeout_s,
               nullptr);
  // No blink to rest, or the desktop's caret blinks for ever.
  if (!blink || timeout_s <= 0 || timeout_s == G_MAXINT) return;
  timer_ = g_timeout_add_seconds(static_cast<guint>(timeout_s), on_timeout, this);
}

void CaretRest::disarm() {
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
}

void CaretRest::rest() {
  if (resting_) return;
  resting_ = true;
  g_object_set(settings(), "gtk-cursor-blink-time", kRestingBlinkTimeMs, nullptr);
  run_script_(kRestartCaret);
}

void CaretRest::wake() {
  if (!resting_) return;
  resting_ = false;
  // Back to the desktop's own blink time; the caret blinks again from its next move.
  gtk_settings_reset_property(settings(), "gtk-cursor-blink-time");
}
}  // namespace orvi::shell
