"""The product's main road in the real program: a profile made in the Editor goes live on
the fake Discord peer, follows edits, pauses, resumes and stops; variables carry the
machine's own figures."""
import json
import re
import socket
import threading
import time
import unittest

from program_kit import DISCORD_APP_ID, ProgramTest, wait_until


def ordered_keys(text, path):
    """The member names of the object at `path` in a JSON text, in written order."""
    value = json.loads(text, object_pairs_hook=lambda pairs: pairs)
    for key in path:
        value = dict(value)[key]
    return [k for k, _ in value]


def used_ram_gb():
    info = {}
    with open("/proc/meminfo") as f:
        for line in f:
            name, rest = line.split(":", 1)
            info[name] = int(rest.split()[0])
    return (info["MemTotal"] - info["MemAvailable"]) / 1024 / 1024


class MainRoad(ProgramTest):
    def wait_ticks(self, page, count):
        """Waits, on the Dashboard, for COUNT more seconds of the page's shared clock, on which
        the runner's tick and the live card's timer both run, as that timer shows them."""
        page.navigate("Dashboard")
        timer = "//*[@data-testid='preview-timer']"
        shown = page.text(timer)
        for _ in range(count):
            shown = wait_until(lambda: (now := page.text(timer)) != shown and now, 5,
                               what="the next second of the preview timer")

    def make_profile(self, page):
        page.navigate("Profiles")
        page.wait_text("0 profiles")
        page.press("New profile")
        wait_until(lambda: page.heading() == "Editor", 10, what="the Editor")
        self.assertEqual(page.value(page.field("Profile name")), "New Profile")
        for label, text in [("Profile name", "Main road"),
                            ("Details (first line)", "  Writing tests  "),
                            ("State (second line)", "on {computer}"),
                            ("Large image key", " big-art "),
                            ("Large image text", "Large tip"),
                            ("Small image key", "badge"),
                            ("Small image text", "Small tip"),
                            ("Button 1 label", "Site"),
                            ("Button 1 URL", "https://example.org"),
                            ("Button 2 label", " Docs "),
                            ("Button 2 URL", "https://example.org/docs ")]:
            page.fill(page.field(label), text)
        page.click(page.switch("Party"))
        page.fill(page.field("Party size"), "2")
        page.fill(page.field("Party max"), "5")
        # Everything typed is stored as typed; the preview follows.
        stored = page.storage("orvi.profiles")["state"]["profiles"][0]
        self.assertEqual(stored["name"], "Main road")
        self.assertEqual(stored["config"]["details"], "  Writing tests  ")
        self.assertEqual(stored["config"]["party"], {"enabled": True, "size": 2, "max": 5})
        page.wait_text("Writing tests")

    def test_create_start_edit_pause_resume_stop(self):
        peer = self.peer()
        page = self.start()
        self.make_profile(page)
        host = socket.gethostname()

        before = int(time.time())
        page.press("Start this profile")
        page.wait_run_state("Running")
        frames = peer.wait_frames(2)
        handshake, first = frames[0], frames[1]
        self.assertEqual(handshake["opcode"], 0)
        self.assertEqual(handshake["text"], json.dumps({"client_id": DISCORD_APP_ID, "v": 1},
                                                       separators=(",", ":")))
        self.assertEqual((first["opcode"], first["json"]["cmd"]), (1, "SET_ACTIVITY"))
        self.assertEqual(first["json"]["args"]["pid"], self.world.program.pid)
        activity = first["json"]["args"]["activity"]
        start = activity["timestamps"]["start"]
        self.assertTrue(before - 1 <= start <= time.time(), start)  # whole seconds, this run
        self.assertEqual(activity, {
            "assets": {"large_image": "big-art", "large_text": "Large tip",
                       "small_image": "badge", "small_text": "Small tip"},
            "buttons": [{"label": "Site", "url": "https://example.org"},
                        {"label": "Docs", "url": "https://example.org/docs"}],
            "details": "Writing tests",
            "party": {"size": [2, 5]},
            "state": f"on {host}",
            "timestamps": {"start": start},
        })
        self.assertEqual(ordered_keys(first["text"], ["args", "activity"]),
                         ["assets", "buttons", "details", "party", "state", "timestamps"])
        self.assertEqual(ordered_keys(first["text"], []), ["args", "cmd", "nonce"])
        self.wait_ticks(page, 2)

        # An edit of the live profile reaches Discord at the next tick, behind anything the
        # ticks before it sent.
        page.navigate("Editor")
        page.fill(page.field("State (second line)"), "Edited live")
        wait_until(lambda: peer.activities()[-1].get("state") == "Edited live", 15,
                   what="the edit at the peer")
        self.assertEqual(peer.activities().count(activity), 1, "a tick with the same content sent again")
        settled = len(peer.frames())
        self.assertEqual(peer.activities()[-1]["timestamps"], {"start": start})

        # Pause clears and keeps the connection.
        self.wait_ticks(page, 2)
        page.wait_text("Live now — Main road")
        page.wait_text(f"App {DISCORD_APP_ID}")
        page.press("Pause")
        page.wait_run_state("Paused")
        page.wait_text("Paused — Main road")
        wait_until(lambda: peer.activities()[-1] is None, 5, what="the clear")
        self.assertEqual(len(peer.frames()), settled + 1, "unchanged ticks sent frames")
        self.assertEqual([e.get("event") for e in peer.events() if "event" in e], ["accepted"])
        self.assertNotIn(2, [f["opcode"] for f in peer.frames()])
        page.wait_text("Connected")

        # Resume sends at once over the same connection, with a new start time.
        page.press("Resume")
        page.wait_run_state("Running")
        wait_until(lambda: peer.activities()[-1] is not None, 5, what="the resumed payload")
        resumed = peer.activities()[-1]
        self.assertEqual(resumed["state"], "Edited live")
        self.assertGreater(resumed["timestamps"]["start"], start)
        self.assertEqual([f["opcode"] for f in peer.frames()].count(0), 1, "resume shook hands again")

        # Stop: a clear, then a close, and the connection ends.
        page.press("Stop")
        page.wait_run_state("Stopped")
        wait_until(lambda: peer.frames()[-1]["opcode"] == 2, 5, what="the close frame")
        tail = peer.frames()[-2:]
        self.assertEqual(tail[0]["json"]["args"]["activity"], None)
        self.assertEqual((tail[1]["opcode"], tail[1]["json"]), (2, {}))
        wait_until(lambda: peer.events()[-1].get("event") == "closed", 5, what="the connection to end")
        page.wait_text("Nothing live yet")
        page.wait_text("Idle")

    def test_cpu_and_ram_variables_send_the_machines_figures(self):
        # The machine's own used memory all along: other programs move it, and the figure
        # sent comes from a refresh up to five seconds before its frame.
        seen, sampling = [], threading.Event()

        def sample():
            while not sampling.is_set():
                seen.append(used_ram_gb())
                time.sleep(0.02)
        sampler = threading.Thread(target=sample, daemon=True)
        sampler.start()
        self.addCleanup(sampling.set)
        peer = self.peer()
        page = self.start()
        page.navigate("Editor")
        page.press("New profile")
        page.fill(page.field("Details (first line)"), "{cpu} · {ram}")
        page.press("Start this profile")
        page.wait_run_state("Running")
        figures = re.compile(r"^(\d{1,3})% · (\d+)\.(\d) GB$")
        details = wait_until(
            lambda: next((a["details"] for a in reversed(peer.activities())
                          if a and figures.match(a.get("details") or "")), None), 12, what="the figures")
        sampling.set()
        sampler.join()
        cpu, gb, tenth = figures.match(details).groups()
        self.assertLessEqual(int(cpu), 100)
        # Builds running beside the suite free and take memory faster than the sampler sees,
        # so the band is wide; a wrong unit or a figure not read from the machine still fails.
        sent = int(gb) + int(tenth) / 10
        self.assertTrue(min(seen) * 0.5 - 0.1 <= sent <= max(seen) * 1.5 + 0.1,
                        (details, min(seen), max(seen)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
