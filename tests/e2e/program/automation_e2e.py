"""Automation in the real program: a process rule for a process the test starts switches
the live profile at the next automation check, and the Discord peer sees it."""
import os
import shutil
import unittest

from program_kit import ProgramTest, wait_until

PROCESS = "orvie2eprocess"  # within the 15 characters of a process's short name


class ProcessRule(ProgramTest):
    def test_a_process_that_starts_switches_the_live_profile(self):
        peer = self.peer()
        page = self.start()
        page.new_profile("Coding", "in the editor")
        page.new_profile("Resting", "nothing running")
        page.navigate("Automation")
        page.click(page.switch("Process detection"))
        page.click("//button[normalize-space(.)='+ VS Code']")
        page.fill(page.field("Process"), PROCESS.upper())
        page.choose("Switch to", "Coding")
        rules = page.storage("orvi.settings")["state"]["settings"]["automation"]
        self.assertTrue(rules["processDetectionEnabled"])
        self.assertEqual([(r["processName"], r["enabled"]) for r in rules["processRules"]], [(PROCESS, True)])

        page.navigate("Dashboard")
        page.press('Start "Resting"')
        page.wait_run_state("Running")
        wait_until(lambda: peer.activities(), 5, what="the first payload")
        self.assertEqual(peer.activities()[0]["details"], "nothing running")

        binary = os.path.join(self.world.tmp, PROCESS)
        shutil.copy("/bin/sleep", binary)
        proc = self.world.spawn([binary, "600"])
        # The next check comes within the automation interval (10 s) and one tick.
        wait_until(lambda: peer.activities()[-1] and peer.activities()[-1].get("details") == "in the editor",
                   15, what="the switch at the peer")
        self.assertNotIn(None, peer.activities())  # a switch sends no clear
        self.assertEqual([f["opcode"] for f in peer.frames()].count(0), 1)
        page.wait_text("Live now — Coding")
        page.wait_text("via process")

        # The Automation page marks the rule whose process runs.
        page.navigate("Automation")
        page.wait_text("· running now")
        proc.terminate()
        proc.wait(5)


if __name__ == "__main__":
    unittest.main(verbosity=2)
