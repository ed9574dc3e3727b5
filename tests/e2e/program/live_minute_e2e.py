"""A live minute: the program stays up and keeps broadcasting through a minute of ticks and
variable refreshes (once, the bridge's replies corrupted the program's heap within it)."""
import time
import unittest

from program_kit import ProgramTest, wait_until


class LiveMinute(ProgramTest):
    def test_stays_up_and_broadcasting_for_a_minute(self):
        peer = self.peer()
        page = self.start()
        page.new_profile("Minute", "{cpu} · {ram}")
        page.fill(page.field("State (second line)"), "since {time}")
        page.navigate("Dashboard")
        page.press('Start "Minute"')
        page.wait_run_state("Running")
        started = time.monotonic()
        while time.monotonic() - started < 60:
            time.sleep(5)
            self.assert_alive()
        # The figures change with every refresh, so the payloads kept coming all along.
        sent = len(peer.activities())
        self.assertGreaterEqual(sent, 6, sent)
        wait_until(lambda: len(peer.activities()) > sent, 12, what="a payload after the minute")
        self.assertEqual(page.run_state(), "Running")
        self.assertEqual(self.driver.invoke("discord_is_connected"), ("ok", True))


if __name__ == "__main__":
    unittest.main(verbosity=2)
