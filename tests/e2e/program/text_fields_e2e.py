"""Text fields in the real window as a GTK entry behaves: undo and redo by the keys, also
once the caret has rested and after the store rewrote a value; a selection that shows; the
focus back where it was when the dialog the tray opened closes."""
import collections
import os
import subprocess
import unittest

from program_kit import ELEMENT, KEY_CONTROL, ProgramTest, wait_until  # first: it puts the shell harness on the path
from display import grab

KEY_SHIFT, KEY_ESCAPE = "\ue008", "\ue00c"
UNDO = KEY_CONTROL + "z" + KEY_CONTROL
REDO = KEY_CONTROL + KEY_SHIFT + "z" + KEY_SHIFT + KEY_CONTROL
REDO_Y = KEY_CONTROL + "y" + KEY_CONTROL

FIELD_BOX = """
const r = arguments[0].getBoundingClientRect();
return [r.x, r.y, r.width, r.height].map(Math.round);
"""

# Notes when a key went down and when the caret last rested: the rest places the field's
# selection again, letting go of it first, which nothing else in the page does in a field.
WATCH_REST = """
window.__rest = { lastKey: 0, rests: [] };
document.addEventListener("keydown", () => { window.__rest.lastKey = performance.now(); }, true);
const letGo = Selection.prototype.removeAllRanges;
Selection.prototype.removeAllRanges = function () {
  window.__rest.rests.push(performance.now());
  return letGo.call(this);
};
"""
RESTED_SINCE_LAST_KEY = "return window.__rest.rests.some(t => t > window.__rest.lastKey)"


def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, timeout=10)


def luminance(rgb):
    def lin(c):
        v = c / 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = map(lin, rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    hi, lo = sorted((luminance(a), luminance(b)), reverse=True)
    return (hi + 0.05) / (lo + 0.05)


class TextFields(ProgramTest):
    def setUp(self):
        super().setUp()
        # The desktop's caret rests after a second without input (GNOME's default is ten).
        folder = os.path.join(self.world.env["XDG_CONFIG_HOME"], "gtk-3.0")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "settings.ini"), "w") as f:
            f.write("[Settings]\ngtk-cursor-blink-timeout=1\n")

    def stored_profile(self, page):
        return page.storage("orvi.profiles")["state"]["profiles"][0]

    def click_field(self, xpath):
        """A real click in the middle of a field, through GTK, as a user's."""
        el = self.page.find(xpath)
        self.driver.execute("arguments[0].scrollIntoView({block: 'center'})", {ELEMENT: el})
        self.page.settle()
        x, y, width, height = self.driver.execute(FIELD_BOX, {ELEMENT: el})
        info = self.world.window_info()
        xdo("mousemove", int(info["Absolute upper-left X"]) + x + width // 2,
            int(info["Absolute upper-left Y"]) + y + height // 2)
        xdo("click", 1)

    def keys(self, xpath, *keys, shows):
        """Real key presses (xdotool's key names), then waits until the field shows `shows`."""
        for key in keys:
            xdo("key", "--clearmodifiers", key)
        wait_until(lambda: self.page.value(xpath) == shows, 10, what=f"the field to show {shows!r}")

    def test_undo_and_redo_by_the_keys_after_a_rest_and_a_rewrite(self):
        page = self.start()
        page.new_profile("Undo")
        self.driver.execute(WATCH_REST)
        state = page.field("State (second line)")
        self.click_field(state)
        wait_until(lambda: self.driver.execute("return document.activeElement.id") ==
                   self.driver.execute("return arguments[0].id", {ELEMENT: page.find(state)}), 10,
                   what="the focus in the field")
        xdo("type", "--delay", 30, "first word")
        wait_until(lambda: page.value(state) == "first word", 10, what="the typed words")
        self.keys(state, "ctrl+z", shows="first")
        self.keys(state, "ctrl+shift+z", shows="first word")

        # The caret rests; the history is still the field's, and the store follows each step.
        wait_until(lambda: self.driver.execute(RESTED_SINCE_LAST_KEY), 20, what="the caret to rest")
        self.keys(state, "ctrl+z", shows="first")
        self.keys(state, "ctrl+z", shows="")
        wait_until(lambda: self.stored_profile(page)["config"]["state"] == "", 10, what="the stored undo")
        self.keys(state, "ctrl+y", "ctrl+y", shows="first word")
        wait_until(lambda: self.driver.execute(RESTED_SINCE_LAST_KEY), 20, what="the caret to rest again")
        xdo("type", "--delay", 30, " again")
        wait_until(lambda: page.value(state) == "first word again", 10, what="more words")
        self.keys(state, "ctrl+z", shows="first word")
        self.keys(state, "ctrl+y", shows="first word again")
        wait_until(lambda: self.stored_profile(page)["config"]["state"] == "first word again", 10,
                   what="the stored redo")
        # Another field's typing is not this field's to undo.
        self.keys(state, "ctrl+z", "ctrl+z", "ctrl+z", "ctrl+z", shows="")
        self.assertEqual(page.value(page.field("Profile name")), "Undo")

        # The store holds a party size to at least 1: the typed 0 shows as 1, and one undo takes
        # the whole edit back.
        page.click(page.switch("Party"))
        size = page.field("Party size")
        self.click_field(size)
        self.keys(size, "ctrl+a", "7", shows="7")
        self.keys(size, "ctrl+a", "0", shows="1")
        self.keys(size, "ctrl+z", shows="7")
        self.keys(size, "ctrl+shift+z", shows="1")

    def selection_contrast(self, page):
        """(highlight against the field, selected words on the highlight), from the pixels of
        the Details field before and after a select-all."""
        details = page.field("Details (first line)")
        field = page.click(details)
        page.type(field, KEY_CONTROL + "a" + KEY_CONTROL + "WWWW MMMM WWWW")
        # Away from the field's text, so the picture holds no caret.
        self.driver.execute("arguments[0].setSelectionRange(0, 0)", {ELEMENT: field})
        x, y, width, height = self.driver.execute(FIELD_BOX, {ELEMENT: field})
        info = self.world.window_info()
        left, top = int(info["Absolute upper-left X"]) + x + 2, int(info["Absolute upper-left Y"]) + y + 2
        box = lambda: grab(left, top, width - 4, height - 4)
        self.driver.execute("arguments[0].style.caretColor = 'transparent'", {ELEMENT: field})
        page.settle()
        before = box()
        self.driver.execute("arguments[0].select()", {ELEMENT: field})
        after = wait_until(lambda: (p := box()).differing(before) and p, 10, what="the selection")
        page.settle()
        after = box()
        changed = after.differing(before)
        fill = collections.Counter(before.pixel(px, py) for px in range(before.width)
                                   for py in range(before.height)).most_common(1)[0][0]
        highlight = collections.Counter(after.pixel(px, py) for px, py in changed).most_common(1)[0][0]
        words = max((after.pixel(px, py) for px, py in changed), key=lambda c: contrast(c, highlight))
        self.driver.execute("arguments[0].style.caretColor = ''", {ELEMENT: field})
        return contrast(highlight, fill), contrast(words, highlight)

    def test_selected_text_stands_out_in_both_themes(self):
        page = self.start()
        page.new_profile("Selection")
        for theme in ("Dark", "Light"):
            if theme == "Light":
                page.navigate("Settings")
                page.choose("Theme", "Light")
                page.navigate("Editor")
            highlight, words = self.selection_contrast(page)
            self.screenshot(f"selection-{theme.lower()}")
            self.assertGreaterEqual(highlight, 3, f"{theme}: the highlight against the field")
            self.assertGreaterEqual(words, 4.5, f"{theme}: the selected words on the highlight")

    def test_the_dialog_the_tray_opens_gives_the_focus_back_on_escape(self):
        page = self.start()
        page.new_profile("Focus")
        name = self.world.tray_name()
        active = lambda: self.driver.execute(
            "const a = document.activeElement; return a === document.body ? 'body' : a.id || a.tagName")

        details = page.click(page.field("Details (first line)"))
        owner = self.driver.execute("return arguments[0].id", {ELEMENT: details})
        for had_focus in (owner, "H1"):
            if had_focus == "H1":
                self.driver.execute("document.activeElement.blur()")
            self.world.sni("click", name, "Switch Profile")
            page.wait_text("Pick the presence to broadcast.")
            wait_until(lambda: self.driver.execute(
                "return !!document.activeElement.closest('[role=dialog]')"), 10, what="the focus in the dialog")
            inside = self.driver.request("GET", self.driver.sid + "/element/active")[ELEMENT]
            page.type(inside, KEY_ESCAPE)
            wait_until(lambda: not page.find_all("//*[@role='dialog']"), 10, what="the dialog to close")
            self.assertEqual(active(), had_focus)


if __name__ == "__main__":
    unittest.main(verbosity=2)
