"""A live minute: the program stays up and keeps broadcasting through a minute of ticks and
variable refreshes (once, the bridge's replies corrupted the program's heap within it)."""
import os
import time
import unittest

from program_kit import ProgramTest, process_tree, wait_until


def wakeups(pid):
    """Context switches of every thread of a process so far."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/status") as f:
            total += sum(int(line.split()[1]) for line in f if "ctxt_switches" in line)
    return total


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

        # The card's timer ticks without a word to the web view's network process (a
        # MessageChannel, which React's scheduler takes by default, goes through it).
        network = next(p for p, _ in process_tree(self.world.program.pid)
                       if open(f"/proc/{p}/comm").read().strip() == "WebKitNetworkPr")
        card = "//*[@data-testid='presence-preview']"
        before, shown = wakeups(network), page.text(card)
        for _ in range(3):
            wait_until(lambda: page.text(card) != shown, 10, what="the card's timer to tick")
            shown = page.text(card)
        self.assertLessEqual(wakeups(network) - before, 5)  # about 60 when it does


if __name__ == "__main__":
    unittest.main(verbosity=2)
