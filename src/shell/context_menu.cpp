/*
 * Connects a handler to the view's context-menu signal. On each menu, it keeps only the text-field
 * editing actions, clears everything outside an editable element, and tells WebKit to show no menu
 * when nothing is left.
 */
#include "shell/context_menu.hpp"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <vector>

namespace orvi::shell {
namespace {
constexpr std::array kFieldActions{
    WEBKIT_CONTEXT_MENU_ACTION_CUT,        WEBKIT_CONTEXT_MENU_ACTION_COPY,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE,      WEBKIT_CONTEXT_MENU_ACTION_DELETE,
    WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
    WEBKIT_CONTEXT_MENU_ACTION_UNICODE,    WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
};

// Matching is by stock action, so items without one, such as custom items, are never kept.
bool field_action(WebKitContextMenuItem* item) {
  const auto action = webkit_context_menu_item_get_stock_action(item);
  return std::ranges::find(kFieldActions, action) != kFieldActions.end();
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer) {
  // TRUE: WebKit shows no menu.
  return !trim_context_menu(menu, webkit_hit_test_result_context_is_editable(hit));
}
}  // namespace

void connect_context_menu(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

bool trim_context_menu(WebKitContextMenu* menu, bool in_text_field) {
  if (!in_text_field) {
    webkit_context_menu_remove_all(menu);
    return false;
  }
  // Example: Cut, Copy, sep, Paste, sep, sep, Reload, sep, Select All keeps Cut, Copy, sep, Paste,
  // the first of the two separators, and Select All. A separator is never kept first, last or
  // twice in a row.
  std::vector<WebKitContextMenuItem*> kept;
  // The first separator after a kept item stays once another item is kept after it.
  WebKitContextMenuItem* separator = nullptr;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (webkit_context_menu_item_is_separator(item)) {
      if (!kept.empty() && !separator) separator = item;
    } else if (field_action(item)) {
      if (separator) kept.push_back(separator);
      separator = nullptr;
      kept.push_back(item);
    }
  }
  // Removal waits for a second pass so the item list is not changed while it is being walked.
  std::vector<WebKitContextMenuItem*> dropped;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (std::ranges::find(kept, item) == kept.end()) dropped.push_back(item);
  }
  for (auto* item : dropped) webkit_context_menu_remove(menu, item);
  return !kept.empty();
}
}  // namespace orvi::shell
