"""Failures as the user sees them on the Dashboard: no Discord, Discord going away or hanging
during a run, a Discord client that refuses the handshake, and one that refuses an activity."""
import unittest

from program_kit import ProgramTest, wait_until

CONNECT_ERROR = "Could not reach Discord. Is the desktop app running? ({})"
SHORT_DETAILS = ('Discord refused the activity: child "activity" fails because [child "details" '
                 'fails because ["details" length must be at least 2 characters long]]')


class Failures(ProgramTest):
    def start_from_dashboard(self, page):
        page.navigate("Dashboard")
        page.press('Start "Failing"')

    def test_starting_without_discord_shows_the_connect_error(self):
        page = self.start()
        page.new_profile("Failing", "No Discord")
        self.start_from_dashboard(page)
        page.wait_run_state("Error")
        page.wait_text(CONNECT_ERROR.format("Couldn't connect to the Discord IPC socket"))
        card = "//*[.//h3[normalize-space(.)='Discord Connection']][contains(@class, 'glass')]"
        wait_until(lambda: page.text(card).endswith("IdleStart a profile to connect to Discord."), 5,
                   what="the connection card's Idle state")
        page.find(page.button('Start "Failing"'))  # the user can try again
        page.settle()
        self.screenshot("dark-dashboard-failed-start")

    def test_a_refused_handshake_shows_the_reason(self):
        peer = self.peer("--handshake", "refuse", "--close-payload",
                         '{"code":4000,"message":"Invalid Client ID"}')
        page = self.start()
        page.new_profile("Failing", "Refused")
        self.start_from_dashboard(page)
        page.wait_run_state("Error")
        page.wait_text(CONNECT_ERROR.format("Invalid Client ID"))
        self.assertEqual([f["opcode"] for f in peer.frames()], [0])  # only the handshake

    def test_discord_quitting_under_an_unchanged_text_is_an_error_within_seconds(self):
        peer = self.peer()
        page = self.start()
        page.new_profile("Failing", "Live")
        self.start_from_dashboard(page)
        page.wait_run_state("Running")
        wait_until(lambda: peer.activities(), 5, what="the first payload")
        peer.quit()
        # Nothing changes, so nothing is written: the tick's look at the connection sees it end.
        page.wait_run_state("Error", timeout=5)
        page.wait_text("Discord IPC error: Discord closed the connection")
        self.assertEqual(self.driver.invoke("discord_is_connected"), ("ok", False))
        page.wait_text("Idle")
        self.assert_alive()

        # Discord back: the next start connects afresh and clears the error.
        again = self.peer()
        page.press('Start "Failing"')
        page.wait_run_state("Running")
        wait_until(lambda: again.activities() and again.activities()[-1]["details"] == "Live", 5,
                   what="the payload at the new peer")
        self.assertNotIn("Discord IPC error", page.text())

    def test_a_discord_that_stops_reading_is_an_error_within_seconds(self):
        self.peer("--stall-after", "1")
        page = self.start()
        page.new_profile("Failing", "Live")
        self.start_from_dashboard(page)
        page.wait_run_state("Running")
        # The text changes while Discord hangs: once what it was sent has lain unread for
        # 10 s, the run ends (silence alone never does).
        page.navigate("Editor")
        changes = iter(range(1, 1000))

        def changed_until_error():
            page.fill(page.field("Details (first line)"), f"Change {next(changes)}")
            return page.run_state() == "Error"

        wait_until(changed_until_error, 40, step=0.5, what="the run to turn to error")
        page.navigate("Dashboard")
        page.wait_text("Discord IPC error: Discord has read nothing of what was sent for 10000 ms "
                       "(it stopped reading)")
        self.assertEqual(self.driver.invoke("discord_is_connected"), ("ok", False))

    def test_an_activity_discord_refuses_is_an_error_until_the_profile_is_mended(self):
        peer = self.peer("--validate")
        page = self.start()
        page.new_profile("Failing", "a")
        self.start_from_dashboard(page)
        page.wait_text(SHORT_DETAILS)
        self.assertEqual(page.run_state(), "Error")  # the sidebar's status
        page.find("//main//span[normalize-space(.)='Error']")
        self.assertEqual(self.page.find_all("//main//span[normalize-space(.)='Running']"), [])
        self.assertEqual([a["details"] for a in peer.activities()], ["a"])
        page.wait_text("Idle")
        page.wait_text("Not broadcasting — Failing")  # the live card
        self.assertNotIn("broadcasting", page.text().replace("Not broadcasting", ""))
        page.settle()
        self.screenshot("dashboard-activity-refused")

        page.navigate("Editor")
        page.fill(page.field("Details (first line)"), "ab")
        page.navigate("Dashboard")
        page.press('Start "Failing"')
        page.wait_run_state("Running")
        wait_until(lambda: [a["details"] for a in peer.activities()] == ["a", "ab"], 5,
                   what="the mended payload at the peer")
        # Commands answer in order: once this one is back, the send's answer has reached the page.
        self.assertEqual(self.driver.invoke("discord_is_connected"), ("ok", True))
        self.assertEqual(page.run_state(), "Running")
        self.assertNotIn("Discord refused", page.text())


if __name__ == "__main__":
    unittest.main(verbosity=2)
