"""The first launch as a user sees it, and a clean quit."""
import unittest

from program_kit import ProgramTest


class FirstLaunch(ProgramTest):
    def test_opens_on_a_dark_stopped_dashboard_without_profiles_and_quits_with_0(self):
        page = self.start()
        self.assertEqual(page.heading(), "Dashboard")
        self.assertEqual(self.driver.execute("return document.documentElement.className"), "dark")
        self.assertEqual(page.run_state(), "Stopped")
        start = page.find(page.button("No profiles yet"))
        self.assertFalse(self.driver.request("GET", f"{self.driver.sid}/element/{start}/enabled"))
        self.assertIn("Nothing live yet", page.text())
        self.assertIn("Idle", page.text())
        self.assertIsNone(page.storage("orvi.profiles.unreadable"))
        self.assertEqual(self.quit_program(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
