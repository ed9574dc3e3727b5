"""What the user made survives a restart of the program: profiles, favourites, settings,
the profile open in the Editor, and the profile chosen to start at launch."""
import unittest

from program_kit import ProgramTest, wait_until


class Persistence(ProgramTest):
    def accent(self):
        return self.driver.execute(
            "return getComputedStyle(document.documentElement).getPropertyValue('--accent').trim()")

    def test_profiles_favourites_settings_and_the_edited_profile_survive_a_restart(self):
        peer = self.peer()
        page = self.start()
        page.new_profile("Older", "first made")
        page.new_profile("Newer", "made last")
        page.navigate("Profiles")
        page.click(page.card("Older") + "//button[@aria-label='Favorite']")
        page.click(page.card("Older") + "//button[normalize-space(.)='Edit']")
        wait_until(lambda: page.view() == "editor", 10, what="the Editor")
        page.fill(page.field("Details (first line)"), "edited before the restart")
        page.navigate("Settings")
        page.choose("Theme", "Light")
        wait_until(lambda: "light" in self.driver.execute("return document.documentElement.className"), 5,
                   what="the light theme")
        page.click("//button[@aria-label='Accent #22d3ee']")
        page.click(page.switch("Notifications"))
        page.choose("Auto-start profile", "Newer")
        wait_until(lambda: not page.is_on("Notifications"), 5, what="notifications off")
        accent = self.accent()
        self.assertNotEqual(accent, "247 88% 69%")  # the default accent

        page = self.restart()
        # The chosen profile goes live at launch (auto connect is on by default).
        page.wait_run_state("Running")
        wait_until(lambda: peer.activities() and peer.activities()[-1].get("details") == "made last", 10,
                   what="the auto-started profile at the peer")
        self.assertEqual(self.driver.execute("return document.documentElement.className"), "light")
        self.assertEqual(self.accent(), accent)
        page.navigate("Profiles")
        page.wait_text("2 profiles")
        order = self.driver.execute(
            "return [...document.querySelectorAll('[data-profile-id] span.truncate')].map(e => e.textContent)")
        self.assertEqual(order, ["Older", "Newer"])  # the favourite first
        star = page.find(page.card("Older") + "//button[@aria-label='Favorite']")
        self.assertEqual(self.driver.execute("return arguments[0].getAttribute('aria-pressed')",
                                             {"element-6066-11e4-a52e-4f735466cecf": star}), "true")
        page.navigate("Editor")
        self.assertEqual(page.value(page.field("Profile name")), "Older")
        self.assertEqual(page.value(page.field("Details (first line)")), "edited before the restart")
        page.navigate("Settings")
        self.assertFalse(page.is_on("Notifications"))
        self.assertTrue(page.is_on("Auto connect"))
        self.assertEqual(self.driver.execute(
            "return document.querySelector('select[aria-label=\"Theme\"]').value"), "light")


if __name__ == "__main__":
    unittest.main(verbosity=2)
