"""What the user can read in the real window: on the software drawing path the switch dialog
hides the Dashboard behind it, and the shell's own widgets (select lists, the file chooser)
take the page's theme."""
import unittest

from program_kit import ProgramTest, wait_until  # first: it puts the shell harness on the path
from display import grab

# The panel's own blank parts, in page pixels: the panel less its corners and less every
# child with a margin (the text, the list and the close button draw there).
BLANK_BOXES = """
const panel = document.querySelector("[role='dialog']");
if (!panel) return null;
const p = panel.getBoundingClientRect();
const inked = [...panel.querySelectorAll("*")].map(el => el.getBoundingClientRect())
  .filter(r => r.width > 0 && r.height > 0);
const boxes = [];
for (let y = Math.ceil(p.top) + 16; y < p.bottom - 16; y += 2)
  for (let x = Math.ceil(p.left) + 16; x < p.right - 16; x += 2)
    if (!inked.some(r => x > r.left - 6 && x < r.right + 6 && y > r.top - 6 && y < r.bottom + 6))
      boxes.push([x, y]);
return boxes;
"""


# Every box that scrolls sideways, as "tag: content > box" (a visible overflow spills into
# one of them, the page itself included).
SIDEWAYS = """
return [document.scrollingElement, ...document.querySelectorAll("body *")]
  .filter(el => el === document.scrollingElement ||
                ["auto", "scroll"].includes(getComputedStyle(el).overflowX))
  .filter(el => el.scrollWidth > el.clientWidth)
  .map(el => `${el.tagName}.${el.className}: ${el.scrollWidth} > ${el.clientWidth}`);
"""

# Whether the Dashboard's Start button shows its icon and its word inside its own box.
START_PARTS_SHOWN = """
const start = [...document.querySelectorAll("main button")].find(b => b.textContent.startsWith("Start "));
const box = start.getBoundingClientRect();
const word = [...start.querySelectorAll("span")].find(s => s.textContent === "Start ");
return [start.querySelector("svg"), word].every(part => {
  const r = part.getBoundingClientRect();
  return r.width > 0 && r.left >= box.left && r.right <= box.right;
});
"""

LONG_NAME = ("Weekend " * 13)[:100]


def spread(pixels):
    """The largest difference of any channel between the given pixels."""
    return max(max(c) - min(c) for c in zip(*pixels))


class Legibility(ProgramTest):
    def window_picture(self):
        info = self.world.window_info()
        x, y = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])
        return grab(x, y, int(info["Width"]), int(info["Height"]))

    def steady_picture(self):
        """The window's pixels once two grabs a moment apart agree."""
        last = [None]

        def agreed():
            now = self.window_picture()
            same = last[0] is not None and not now.differing(last[0], tolerance=2)
            last[0] = now
            return same

        wait_until(agreed, 20, what="a still window")
        return last[0]

    def test_on_the_software_path_the_switch_dialog_hides_the_dashboard(self):
        self.peer()
        page = self.start(env={"ORVI_RENDER": "software"})
        # A live card behind the dialog: the preview's white lines on its near-black card.
        page.new_profile("Contrast", "White words on a near-black card, all the way across")
        page.navigate("Dashboard")
        page.press('Start "Contrast"')
        page.wait_text("Live now — Contrast")
        page.settle()

        self.assertEqual(self.driver.invoke("plugin:event|emit", {"event": "tray:switch-profile"})[0], "ok")
        boxes = wait_until(lambda: self.driver.execute(BLANK_BOXES), 10, what="the switch dialog")
        page.wait_text("Pick the presence to broadcast.")
        with_dialog = self.steady_picture()
        self.screenshot("switch-dialog-software")
        self.driver.execute("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}))")
        wait_until(lambda: self.driver.execute(BLANK_BOXES) is None, 10, what="the dialog to close")
        behind = self.steady_picture()

        # The check means something only where the Dashboard itself is not one flat colour.
        self.assertGreater(spread([behind.pixel(x, y) for x, y in boxes]), 60,
                           "nothing of high contrast lies behind the panel's blank parts")
        self.assertLessEqual(spread([with_dialog.pixel(x, y) for x, y in boxes]), 4,
                             "the Dashboard shows through the dialog")

    def test_at_the_smallest_window_long_names_scroll_nothing_sideways(self):
        page = self.start()
        self.driver.set_rect(width=1000, height=660)
        wait_until(lambda: self.driver.execute("return innerWidth") == 1000, 10, what="the small window")
        page.new_profile(LONG_NAME, "A long name everywhere")
        page.navigate("Automation")
        page.click(page.switch("Profile scheduler"))
        page.press("Add time block")
        page.click(page.switch("Process detection"))
        page.click("//button[normalize-space(.)='+ VS Code']")
        for name in ("Dashboard", "Profiles", "Editor", "Automation", "Library", "Settings"):
            page.navigate(name)
            page.settle()
            self.assertEqual(self.driver.execute(SIDEWAYS), [], name)
            if name == "Dashboard":
                self.assertTrue(self.driver.execute(START_PARTS_SHOWN), "the Start button's icon and word")
            self.screenshot(f"long-name-{name.lower()}")

    def test_the_shell_takes_the_pages_theme_at_start_and_on_change(self):
        page = self.start()
        prefers_dark = lambda: self.driver.invoke("plugin:window|prefers_dark_theme")
        wait_until(lambda: prefers_dark() == ("ok", True), 10, what="the dark preference")
        page.navigate("Settings")
        page.choose("Theme", "Light")
        wait_until(lambda: prefers_dark() == ("ok", False), 10, what="the light preference")
        # The next start reads the stored theme.
        page = self.restart()
        wait_until(lambda: prefers_dark() == ("ok", False), 10, what="the light preference again")


if __name__ == "__main__":
    unittest.main()
