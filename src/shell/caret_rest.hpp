#pragma once
#include <functional>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace orvi::shell {
// GTK's own text fields stop blinking their caret once the desktop's blink timeout has passed
// without input; WebKit's blinks for as long as a field has focus, and every blink repaints
// the window. This rests the caret, shown, after the same timeout, until the next key or
// click in the view or the next time the window gains focus.
class CaretRest {
 public:
  // `run_script` runs a script in the view's page without waiting for it.
  CaretRest(GtkWidget* toplevel, GtkWidget* view,
            std::function<void(const std::string&)> run_script);
  ~CaretRest();
  CaretRest(const CaretRest&) = delete;
  CaretRest& operator=(const CaretRest&) = delete;

 private:
  static int on_input(GtkWidget*, void*, CaretRest* self);
  static int on_focus_in(GtkWidget*, void*, CaretRest* self);
  static int on_focus_out(GtkWidget*, void*, CaretRest* self);
  static int on_timeout(void* self);
  void arm();
  void disarm();
  void rest();
  void wake();

  GtkWidget* toplevel_;
  GtkWidget* view_;
  std::function<void(const std::string&)> run_script_;
  unsigned timer_ = 0;
  bool resting_ = false;
};
}  // namespace orvi::shell
