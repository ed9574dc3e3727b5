"""What the first frame of a start carries: the values of a running game, and the texts of an
imported profile, whatever they hold."""
import json
import os
import unittest

from program_kit import ProgramTest, wait_until


class FirstFrame(ProgramTest):
    def import_profile(self, page, config):
        path = os.path.join(self.world.tmp, "imported.orvi.json")
        with open(path, "w") as f:
            json.dump({"version": 1, "app": "orvi-presence",
                       "profile": {"name": "Imported", "applicationId": "", "config": config}}, f)
        page.navigate("Profiles")
        page.type(page.find_all("//input[@type='file']")[0], path)
        page.wait_text("1 profile")

    def start_imported(self, page):
        page.navigate("Dashboard")
        page.press('Start "Imported"')
        page.wait_run_state("Running")

    def test_a_start_with_a_game_running_names_it_in_the_first_frame(self):
        self.program_named("cs2")
        peer = self.peer()
        page = self.start()
        self.import_profile(page, {"details": "Playing {steam.game}", "state": "fps {fps}"})
        self.start_imported(page)
        first = wait_until(lambda: peer.activities(), 5, what="the first payload")[0]
        self.assertEqual((first["details"], first["state"]), ("Playing Counter-Strike 2", "fps 60+"))

    def test_an_imported_profile_with_a_lone_surrogate_broadcasts(self):
        peer = self.peer()
        page = self.start()
        # json.dump writes the half of a pair as the escape \ud800, as a hand-edited file may.
        self.import_profile(page, {"details": "Lone \ud800 half", "state": "Whole \U0001F600"})
        self.start_imported(page)
        first = wait_until(lambda: peer.activities(), 5, what="the first payload")[0]
        self.assertEqual((first["details"], first["state"]), ("Lone \ufffd half", "Whole \U0001F600"))
        self.assertEqual(page.run_state(), "Running")


if __name__ == "__main__":
    unittest.main(verbosity=2)
