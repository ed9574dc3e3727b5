/*
 * Checks trim_context_menu against menus built from real WebKit items. menu_of builds a menu from
 * a list of stock actions, the trim runs with a flag saying whether the click was in a text field,
 * and actions_of reads the surviving items back as a plain vector to compare. The trim's return
 * value tells whether anything is left to show.
 */
#include "shell/context_menu.hpp"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <initializer_list>
#include <vector>

namespace orvi::shell {
namespace {
// This works as the separator marker because none of the tested menus uses NO_ACTION as a real
// item, and actions_of maps every separator back to it so both sides compare alike.
constexpr auto kSeparator = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;

// A menu as WebKit builds it, made of real menu items; NO_ACTION stands for a separator.
WebKitContextMenu* menu_of(std::initializer_list<WebKitContextMenuAction> actions) {
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (auto action : actions)
    webkit_context_menu_append(menu, action == kSeparator
                                         ? webkit_context_menu_item_new_separator()
                                         : webkit_context_menu_item_new_from_stock_action(action));
  return menu;
}

// Walks the menu's items in order. A separator has no stock action of its own, so it is reported
// as kSeparator to match what menu_of was given.
std::vector<WebKitContextMenuAction> actions_of(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuAction> out;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    out.push_back(webkit_context_menu_item_is_separator(item)
                      ? kSeparator
                      : webkit_context_menu_item_get_stock_action(item));
  }
  return out;
}

TEST(context_menu, a_text_field_keeps_what_a_gtk_entry_offers_in_its_groups) {
  WebKitContextMenu* menu = menu_of({
      WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
      WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
      kSeparator,
      WEBKIT_CONTEXT_MENU_ACTION_CUT,
      WEBKIT_CONTEXT_MENU_ACTION_COPY,
      WEBKIT_CONTEXT_MENU_ACTION_PASTE,
      WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
      WEBKIT_CONTEXT_MENU_ACTION_DELETE,
      kSeparator,
      kSeparator,
      WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
      kSeparator,
      WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
      WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
      WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
      kSeparator,
      WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
  });
  EXPECT_TRUE(trim_context_menu(menu, true));
  // Spelling items, paste as plain text and inspect element go. The two separators left side by
  // side become one, and neither the leading separator nor the one left trailing after UNICODE
  // stays.
  EXPECT_EQ(actions_of(menu), (std::vector{
                                  WEBKIT_CONTEXT_MENU_ACTION_CUT,
                                  WEBKIT_CONTEXT_MENU_ACTION_COPY,
                                  WEBKIT_CONTEXT_MENU_ACTION_PASTE,
                                  WEBKIT_CONTEXT_MENU_ACTION_DELETE,
                                  kSeparator,
                                  WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
                                  kSeparator,
                                  WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
                                  WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
                                  WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
                              }));
  g_object_unref(menu);
}

TEST(context_menu, shows_nothing_outside_a_field_nor_a_field_menu_of_browser_items_alone) {
  // Navigation and inspection items only. With every one removed, the trim must leave an empty
  // menu and return false whether or not the click was in a field.
  const auto browser = {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
                        WEBKIT_CONTEXT_MENU_ACTION_RELOAD, kSeparator,
                        WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT};
  for (bool in_field : {false, true}) {
    SCOPED_TRACE(in_field);
    WebKitContextMenu* menu = menu_of(browser);
    EXPECT_FALSE(trim_context_menu(menu, in_field));
    EXPECT_EQ(actions_of(menu), std::vector<WebKitContextMenuAction>{});
    g_object_unref(menu);
  }
  // Outside a field even an item a field would keep goes.
  WebKitContextMenu* menu = menu_of({WEBKIT_CONTEXT_MENU_ACTION_COPY});
  // COPY survives in a field in the first test but not here, so the in_field flag decides, not the
  // item alone.
  EXPECT_FALSE(trim_context_menu(menu, false));
  EXPECT_EQ(webkit_context_menu_get_n_items(menu), 0u);
  g_object_unref(menu);
}
}  // namespace
}  // namespace orvi::shell
