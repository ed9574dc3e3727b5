"""A live minute: the program stays up and keeps broadcasting through a minute of ticks and
variable refreshes (once, the bridge's replies corrupted the program's heap within it)."""
import time
import unittest

from program_kit import ProgramTest, wait_until


class LiveMinute(ProgramTest):
    def test_stays_up_and_broadcasting_for_a_minute(self):
        # A song that changes whenever the test says so: each change must reach Discord.
        spotify = self.program_named("spotify", "net:Artist - Song 0")
        peer = self.peer()
        page = self.start()
        page.new_profile("Minute", "{spotify.song} · {cpu} · {ram}")
        page.fill(page.field("State (second line)"), "since {time}")
        page.navigate("Dashboard")
        page.press('Start "Minute"')
        page.wait_run_state("Running")
        started, song = time.monotonic(), 0
        while True:
            wait_until(lambda: any(a and a.get("details", "").startswith(f"Song {song} ·")
                                   for a in peer.activities()), 20, what=f"song {song} at the peer")
            self.assert_alive()
            if song >= 6 and time.monotonic() - started >= 60:
                break
            song += 1
            self.retitle(spotify, f"Artist - Song {song}")
        self.assertEqual(page.run_state(), "Running")
        self.assertEqual(self.driver.invoke("discord_is_connected"), ("ok", True))


if __name__ == "__main__":
    unittest.main(verbosity=2)
