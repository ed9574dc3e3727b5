"""What the first frame of a start carries: the values of a running game, the system figures
after a while in which no text used them (also at an automation switch), and the texts of an
imported profile, whatever they hold."""
import json
import os
import shutil
import time
import unittest

from program_kit import ProgramTest, wait_until

PROCESS = "orvie2efirst"  # within the 15 characters of a process's short name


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

    # A while in which no text used the system figures, then a start or a switch: its first
    # frame carries them, and no frame before it carries them empty.
    def test_a_start_and_an_automation_switch_send_their_values_in_the_first_frame(self):
        peer = self.peer()
        page = self.start()
        # The Dashboard starts the profile added last: each is made just before its start.
        page.new_profile("Switched", "Now {username} at {computer}")
        page.new_profile("Greeting", "User {username} on {computer}")
        page.navigate("Automation")
        page.click(page.switch("Process detection"))
        page.click("//button[normalize-space(.)='+ VS Code']")
        page.fill(page.field("Process"), PROCESS)
        page.choose("Switch to", "Switched")
        ok, stats = self.driver.invoke("get_system_stats")  # not through the page's variables
        self.assertEqual(ok, "ok")
        user, host = stats["username"], stats["hostname"]

        page.navigate("Dashboard")
        time.sleep(12)  # the scenario: a while on the Dashboard, where no text uses the figures
        page.press('Start "Greeting"')
        wait_until(lambda: peer.activities(), 5, what="the first payload")
        self.assertEqual(peer.activities()[0]["details"], f"User {user} on {host}")
        page.press("Stop")
        page.wait_run_state("Stopped")

        page.new_profile("Resting", "nothing running")
        page.navigate("Dashboard")
        page.press('Start "Resting"')
        wait_until(lambda: peer.activities()[-1] and
                   peer.activities()[-1].get("details") == "nothing running", 5,
                   what="the resting payload")
        time.sleep(12)  # again, and the card shows a text without figures
        binary = os.path.join(self.world.tmp, PROCESS)
        shutil.copy("/bin/sleep", binary)
        proc = self.world.spawn([binary, "600"])
        wait_until(lambda: peer.activities()[-1] and
                   peer.activities()[-1].get("details", "").startswith("Now"), 15,
                   what="the switch at the peer")
        switched = [a["details"] for a in peer.activities() if a and a.get("details", "").startswith("Now")]
        self.assertEqual(switched, [f"Now {user} at {host}"])
        proc.terminate()
        proc.wait(5)


if __name__ == "__main__":
    unittest.main(verbosity=2)
