"""Nothing the user made is lost when an import is far too large, when the storage is full,
or when a stored profile has been damaged by hand: the real window, restarted."""
import json
import os
import unittest

from program_kit import ProgramTest, wait_until

TOO_BIG = "That file is too big to be a profile export."
NOT_SAVED = "aren't being saved"

# Fills the origin's local storage to its quota with filler items; answers how many.
FILL_STORAGE = """
let size = 1 << 20, n = 0;
while (size >= 1) {
  try { localStorage.setItem('filler-' + n, 'x'.repeat(size)); n++; } catch (e) { size >>= 1; }
}
return n;"""
EMPTY_FILLER = ("for (const k of Object.keys(localStorage)) if (k.startsWith('filler-'))"
                " localStorage.removeItem(k);")


class Resilience(ProgramTest):
    def profile_names(self, page):
        return [p["name"] for p in page.storage("orvi.profiles")["state"]["profiles"]]

    def test_a_huge_import_and_a_full_storage_lose_no_change(self):
        page = self.start()
        page.new_profile("Original", "kept across it all")
        huge = os.path.join(self.world.tmp, "huge.orvi.json")
        with open(huge, "w") as f:
            json.dump({"version": 1, "app": "orvi-presence", "profile": {
                "name": "Huge", "applicationId": "", "config": {"details": "x" * (12 << 20)}}}, f)
        page.navigate("Profiles")
        page.type(page.find_all("//input[@type='file']")[0], huge)
        page.wait_text(TOO_BIG)
        self.assertEqual(self.profile_names(page), ["Original"])

        # The storage fills up: the change stays in the window and the user is told why.
        self.assertGreater(self.driver.execute(FILL_STORAGE), 0)
        page.click(page.card("Original") + "//button[normalize-space(.)='Edit']")
        wait_until(lambda: page.view() == "editor", 10, what="the Editor")
        page.fill(page.field("Profile name"), "Renamed while full")
        page.wait_text(NOT_SAVED)
        # Keystrokes saved while some room was left stay saved; the one that did not fit is not.
        self.assertNotEqual(self.profile_names(page), ["Renamed while full"])
        self.screenshot("storage-full-notice")

        # Room again: the next change saves everything and the notice goes.
        self.driver.execute(EMPTY_FILLER)
        page.fill(page.field("Profile name"), "Renamed")
        wait_until(lambda: NOT_SAVED not in page.text(), 10, what="the notice to go")
        self.assertEqual(self.profile_names(page), ["Renamed"])

        page = self.restart()
        page.navigate("Profiles")
        page.wait_text("1 profile")
        page.find(page.card("Renamed"))
        self.assertEqual(page.storage("orvi.profiles")["state"]["profiles"][0]["config"]["details"],
                         "kept across it all")

    def test_a_stored_profile_without_config_is_repaired_and_the_others_load(self):
        page = self.start()
        page.new_profile("Sound", "still here")
        page.new_profile("Damaged", "lost by hand")
        # Damage the stored document by hand, as an older build or an editor might.
        self.driver.execute("""
            const doc = JSON.parse(localStorage.getItem('orvi.profiles'));
            for (const p of doc.state.profiles) if (p.name === 'Damaged') delete p.config;
            localStorage.setItem('orvi.profiles', JSON.stringify(doc));""")

        page = self.restart()
        self.assertTrue(page.find("//aside//nav"))
        page.navigate("Profiles")
        page.wait_text("2 profiles")
        self.assertIn("still here", page.text(page.card("Sound")))
        self.assertIn("Empty presence", page.text(page.card("Damaged")))
        page.click(page.card("Damaged") + "//button[normalize-space(.)='Edit']")
        wait_until(lambda: page.view() == "editor", 10, what="the Editor")
        self.assertEqual(page.value(page.field("Details (first line)")), "")
        page.fill(page.field("Details (first line)"), "mended")
        wait_until(lambda: "config" in page.storage("orvi.profiles")["state"]["profiles"][0], 5,
                   what="the repaired profile written back")
        self.assertEqual([p["config"]["details"] for p in page.storage("orvi.profiles")["state"]["profiles"]],
                         ["mended", "still here"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
