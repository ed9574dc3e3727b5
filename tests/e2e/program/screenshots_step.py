"""Not a test: the suite's screenshot step. Pictures of every page at the window's own size
in both themes on both drawing paths, taken from the real window with the compositor on (build/artifacts/program/),
with a live profile, a template, a time block and a process rule in them, for people to look
at. It compares nothing; it only has to get through the pages."""
import unittest

from program_kit import ProgramTest, wait_until

PAGES = ["Dashboard", "Profiles", "Editor", "Automation", "Library", "Settings"]


class Screenshots(ProgramTest):
    def test_every_page_in_both_themes_drawn_without_a_gpu(self):
        self.every_page_in_both_themes("software")

    def test_every_page_in_both_themes_drawn_with_a_gpu(self):
        self.every_page_in_both_themes("gpu")

    def every_page_in_both_themes(self, render):
        peer = self.peer()
        page = self.start(env={"ORVI_RENDER": render})
        page.navigate("Library")
        page.click("(//button[normalize-space(.)='Use template'])[1]")
        wait_until(lambda: page.view() == "editor", 10, what="the Editor")
        page.new_profile("Late night", "{time} · winding down")
        page.navigate("Automation")
        page.click(page.switch("Profile scheduler"))
        page.press("Add time block")
        page.click(page.switch("Process detection"))
        page.click("//button[normalize-space(.)='+ Spotify']")
        page.navigate("Profiles")
        page.click(page.card("Developer") + "//button[normalize-space(.)='Start']")
        page.wait_run_state("Running")
        wait_until(lambda: peer.activities(), 5, what="the live profile at the peer")

        for theme in ("dark", "light"):
            page.navigate("Settings")
            page.choose("Theme", theme.capitalize())
            wait_until(lambda: self.driver.execute("return document.documentElement.className") == theme, 5,
                       what=f"the {theme} theme")
            for name in PAGES:
                page.navigate(name)
                # Every page opens at its top, also after the Editor was scrolled to its end.
                self.assertEqual(self.driver.execute("return document.querySelector('main').scrollTop"), 0)
                page.settle()  # the cards' own entrance
                self.screenshot(f"{render}-{theme}-{name.lower()}")
                if name == "Editor":  # below 1,280 px the preview card sits under the form
                    self.driver.execute("const m = document.querySelector('main'); m.scrollTop = m.scrollHeight")
                    page.settle()
                    self.screenshot(f"{render}-{theme}-editor-preview")
            self.world.sni("click", self.world.tray_name(), "Switch Profile")
            page.wait_text("Pick the presence to broadcast.")
            page.settle()
            self.screenshot(f"{render}-{theme}-switch-profile")
            self.driver.request("POST", self.driver.sid + "/actions", {"actions": [{
                "type": "key", "id": "kb", "actions": [{"type": "keyDown", "value": "\ue00c"},
                                                      {"type": "keyUp", "value": "\ue00c"}]}]})
            wait_until(lambda: not page.find_all("//*[@role='dialog']"), 5, what="Escape to close the dialog")


if __name__ == "__main__":
    unittest.main(verbosity=2)
