#pragma once

typedef struct _WebKitContextMenu WebKitContextMenu;
typedef struct _WebKitWebView WebKitWebView;

namespace orvi::shell {
// WebKit's context menu as a desktop program's: in a text field what a GTK entry offers
// (cut, copy, paste, delete, select all, input methods, Unicode control characters, emoji),
// elsewhere none. A browser's items do not belong here: Reload would restart the page under
// a live profile, and Back, Stop or Inspect Element lead nowhere.
void connect_context_menu(WebKitWebView* view);

// Leaves `menu` with only what a text field's menu holds, a separator between groups and
// none at either end; says whether anything is left to show. Outside a field nothing is.
bool trim_context_menu(WebKitContextMenu* menu, bool in_text_field);
}  // namespace orvi::shell
