"""The program at home on Linux: the Linux Spotify client's window title in the presence,
Linux process names in the automation, no word of Windows, a window that can always be
found again when no tray host shows the icon, and a caret that stops blinking after the
desktop's timeout as GTK's own fields do."""
import os
import subprocess
import time
import unittest

from program_kit import ELEMENT, ProgramTest, wait_until  # first: it puts the shell harness on the path
from display import grab


class LinuxNames(ProgramTest):
    def test_spotify_code_and_the_words_of_a_linux_desktop(self):
        self.program_named("spotify", "net:Artist - Song")
        self.program_named("code")
        peer = self.peer()
        page = self.start()
        page.new_profile("Coding", "in the editor")
        page.new_profile("Music", "{spotify.song}")  # the Editor's profile from here on
        page.fill(page.field("State (second line)"), "by {spotify.artist}")

        # No word of Windows in the variables panel (its tooltips included) or on Settings.
        page.press("Variables")
        page.wait_text("{spotify.song}")
        panel = self.driver.execute(
            "return [...document.querySelectorAll('main [title]')].map(e => e.title).join('|')"
            " + document.querySelector('main').textContent")
        self.assertIn("Your user name", panel)
        self.assertNotIn("Windows", panel)
        page.navigate("Settings")
        page.wait_text("Start Orvi Zovezoda when you sign in.")
        self.assertNotIn("Windows", page.text())
        self.screenshot("linux-settings")

        # Quick-add chips name the Linux processes; a rule made on Windows matches too.
        page.navigate("Automation")
        page.click("//button[normalize-space(.)='+ Spotify']")
        page.click("//button[normalize-space(.)='+ VS Code']")
        fields = "//input[@placeholder='firefox']"
        wait_until(lambda: len(page.find_all(fields)) == 2, 5, what="two rules")
        self.assertEqual(page.value(f"({fields})[1]"), "spotify")
        page.fill(f"({fields})[2]", "code.exe")
        wait_until(lambda: page.text().count("· running now") == 2, 20, what="both rules marked")
        self.screenshot("linux-automation")
        rules = page.storage("orvi.settings")["state"]["settings"]["automation"]["processRules"]
        self.assertEqual([r["processName"] for r in rules], ["spotify", "code.exe"])
        # Only the code.exe rule is to switch, to Coding.
        self.driver.execute("arguments[0].click()",
                            {ELEMENT: page.find("(//button[@aria-label='Delete rule'])[1]")})
        wait_until(lambda: len(page.find_all(fields)) == 1, 5, what="one rule")
        page.choose("Switch to", "Coding")

        # The song and the artist from the Linux client's window title reach Discord.
        page.navigate("Editor")
        page.press("Start this profile")
        wait_until(lambda: any(a and a.get("details") == "Song" for a in peer.activities()), 15,
                   what="the song at the peer")
        music = next(a for a in peer.activities() if a and a.get("details") == "Song")
        self.assertEqual(music["state"], "by Artist")
        # With process detection on, the rule "code.exe" switches to Coding at the next check.
        page.navigate("Automation")
        page.click(page.switch("Process detection"))
        wait_until(lambda: peer.activities()[-1] and peer.activities()[-1].get("details") == "in the editor",
                   20, what="the switch by the code.exe rule")
        page.navigate("Dashboard")
        page.wait_text("via process")


def close_from_title_bar(test):
    # A WebDriver click would wait for a frame that a hidden view never paints.
    test.driver.execute("arguments[0].click()", {ELEMENT: test.page.find("//button[@aria-label='Close']")})


class NoTrayHost(ProgramTest):
    tray = False

    def test_closing_minimises_and_a_second_start_shows_the_window(self):
        self.start()
        wait_until(lambda: "No tray host" in self.world.stderr(), 10, what="the no-host line")
        self.assertEqual(self.world.stderr().count("No tray host"), 1)
        self.assertEqual(self.world.wm_state(), "Normal")
        close_from_title_bar(self)
        wait_until(lambda: self.world.wm_state() == "Iconic", 5, what="the window to be minimised")
        self.assertIn("_NET_WM_STATE_HIDDEN", self.world.xprop("_NET_WM_STATE"))
        code, err = self.world.run_program()
        self.assertEqual(code, 0, err)
        wait_until(lambda: self.world.wm_state() == "Normal" and self.world.mapped(), 5,
                   what="the window after a second start")
        self.assert_alive()


class TrayHostComesLater(ProgramTest):
    tray_host_registered = False

    def test_closing_hides_once_a_tray_host_shows_the_icon(self):
        self.start()
        wait_until(lambda: "No tray host" in self.world.stderr(), 10, what="the no-host line")
        close_from_title_bar(self)
        wait_until(lambda: self.world.wm_state() == "Iconic", 5, what="the window to be minimised")
        self.world.tray_host(True)
        name = self.world.tray_name()
        self.world.sni("call", name, "Activate")
        wait_until(lambda: self.world.wm_state() == "Normal", 5, what="the window after a left click")
        wait_until(lambda: self.page.heading(), 10, what="the page")
        close_from_title_bar(self)
        wait_until(lambda: self.world.wm_state() == "Withdrawn", 5, what="the window to hide")
        self.world.sni("call", name, "Activate")
        wait_until(self.world.mapped, 5, what="the window from the tray")
        self.assertEqual(self.world.stderr().count("No tray host"), 1)


FIELD_BOX = """
const label = document.evaluate("//label[normalize-space(.)='State (second line)']", document, null, 9, null);
const r = document.getElementById(label.singleNodeValue.htmlFor).getBoundingClientRect();
return [r.x, r.y, r.width, r.height].map(Math.round);
"""


class CaretRest(ProgramTest):
    def test_a_focused_field_stops_blinking_after_the_desktops_timeout_until_the_next_key(self):
        # A quick blink and a one-second timeout, as a desktop could set them.
        folder = os.path.join(self.world.env["XDG_CONFIG_HOME"], "gtk-3.0")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "settings.ini"), "w") as f:
            f.write("[Settings]\ngtk-cursor-blink-time=400\ngtk-cursor-blink-timeout=1\n")
        page = self.start()
        page.new_profile("Caret", "some words")
        x, y, width, height = self.driver.execute(FIELD_BOX)
        info = self.world.window_info()
        left, top = int(info["Absolute upper-left X"]) + x, int(info["Absolute upper-left Y"]) + y
        field = lambda: grab(left, top, width, height)
        xdo = lambda *args: subprocess.run(["xdotool", *map(str, args)], check=True, timeout=10)
        # A real click, through GTK, as a user's.
        xdo("mousemove", left + width // 2, top + height // 2)
        xdo("click", 1)

        def blinks():
            """The field's pixels go back to how they were after a change: shown, hidden, shown
            (a typed letter changes them only once)."""
            seen = [field()]

            def came_back():
                now = field()
                if now.differing(seen[-1]):
                    if any(not now.differing(earlier) for earlier in seen[:-1]):
                        return True
                    seen.append(now)
                return False

            wait_until(came_back, 10, what="the caret to blink")

        def rests(span=1.5):
            """The field's pixels the same over `span` seconds, most blink periods over."""
            seen = [field(), time.monotonic()]

            def still():
                now = field()
                if now.differing(seen[0]):
                    seen[:] = [now, time.monotonic()]
                return time.monotonic() - seen[1] >= span and seen[0]

            return wait_until(still, 20, what="the caret to rest")

        # At rest the caret is shown (it stopped in whichever phase it was in, were it not
        # restarted): hiding it changes the field. The next key sets it blinking again, at the
        # desktop's pace, and it rests again.
        for key in ("a", "b", "c"):
            blinks()
            rested = rests()
            self.driver.execute("document.activeElement.style.caretColor = 'transparent'")
            wait_until(lambda: field().differing(rested), 10, what="the caret hidden")
            self.driver.execute("document.activeElement.style.caretColor = ''")
            wait_until(lambda: not field().differing(rested), 10, what="the caret shown again")
            xdo("type", key)


if __name__ == "__main__":
    unittest.main(verbosity=2)
