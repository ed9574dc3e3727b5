"""The window keeps answering whatever the outside world does: a name server that never
answers while a live profile shows {ping}, and a Discord client that stops reading.

The window's answer time is a bridge round trip of a shell call that is not a command
(`plugin:window|is_maximized`, answered on the window's own thread), measured in the page,
over and over while the slow commands run. A command that blocked the window would hold
such a round trip for a whole look-up or write limit (3 s, 5 s, or for ever); the bounds
asserted below sit far under those and far over what a machine running a full build beside
this suite needs, so they fail on a freeze and not on load. The measured figures are
printed."""
import os
import random
import socket
import subprocess
import sys
import unittest

from program_kit import DISCORD_APP_ID, SETTINGS, ProgramTest, wait_until

# Each round trip is looked at; a blocked window would hold one for 3 s or more.
WORST_ROUND_TRIP_MS = 1500
# A send to a client that stopped reading ends at its write's 5 s limit once the socket is
# full (or at once, when what it was sent has lain unread past 10 s). Waiting a second limit
# (for the close message) or none at all would take 10 s or more.
WORST_FAILING_WRITE_MS = 9000

# Runs in the page: `probe` round trips one after the other until `stop()` says so, and
# keeps the worst and the median.
PROBE = """
window.__orviProbe = (() => {
  const times = [];
  let running = true;
  const done = (async () => {
    while (running) {
      const t = performance.now();
      await window.__ORVI__.invoke("plugin:window|is_maximized");
      times.push(performance.now() - t);
      await new Promise((r) => setTimeout(r, 20));
    }
  })();
  return {
    stop: async () => {
      running = false;
      await done;
      const sorted = [...times].sort((a, b) => a - b);
      return { count: times.length, worst: sorted[sorted.length - 1],
               median: sorted[Math.floor(sorted.length / 2)] };
    },
  };
})();
"""


# The host ping resolves: the same override the build reads.
WEB_HOST = os.environ.get("ORVI_DISCORD_WEB_HOST") or SETTINGS["discordWebHost"]


def can_fake_a_name_server():
    """Port 53 and a private mount namespace need root; the bind mount needs a resolv.conf."""
    if os.geteuid() != 0 or not os.path.exists("/etc/resolv.conf"):
        return False
    return subprocess.run(["unshare", "-m", "true"]).returncode == 0


def dns_name(host):
    """`host` as it appears in a DNS query: length-prefixed labels."""
    return b"".join(bytes([len(label)]) + label.encode() for label in host.split("."))


class Responsive(ProgramTest):
    def setUp(self):
        super().setUp()
        self.timeouts_set = False

    def probe_start(self):
        if not self.timeouts_set:
            self.driver.request("POST", self.driver.sid + "/timeouts", {"script": 120000})
            self.timeouts_set = True
        self.driver.execute(PROBE + "return true;")

    def probe_stop(self):
        return self.driver.execute_async("window.__orviProbe.stop().then(arguments[0]);")

    @unittest.skipUnless(can_fake_a_name_server(), "needs root, unshare and /etc/resolv.conf")
    def test_a_name_server_that_never_answers_leaves_the_window_answering(self):
        # A name server on a loopback address of its own that takes every query and answers
        # none; the program sees it through its own resolv.conf in a private mount namespace.
        dead = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(dead.close)
        address = f"127.{random.randint(1, 254)}.{random.randint(1, 254)}.{random.randint(2, 254)}"
        dead.bind((address, 53))
        dead.setblocking(False)
        resolv = os.path.join(self.world.tmp, "resolv.conf")
        with open(resolv, "w") as f:
            f.write(f"nameserver {address}\n")
        launcher = ["unshare", "-m", "--", "sh", "-c",
                    'mount --bind "$0" /etc/resolv.conf && exec "$@"', resolv]
        queries = []

        def asked():
            try:
                while True:
                    queries.append(dead.recv(4096))
            except BlockingIOError:
                pass
            return queries

        peer = self.peer()
        page = self.start(launcher=launcher)
        page.new_profile("Pinging", "Ping {ping}")
        page.navigate("Dashboard")
        page.press('Start "Pinging"')
        page.wait_run_state("Running")
        wait_until(lambda: peer.activities(), 10, what="the first payload")
        wait_until(lambda: any(dns_name(WEB_HOST) in q for q in asked()), 20,
                   what=f"the program's look-up of {WEB_HOST} at the dead name server")

        self.probe_start()
        # 15 s of live profile: the probe runs while the runner ticks and the variable
        # refresh pings every 5 s (each ping waits out its 3 s on the command worker).
        stats = self.probe_stop_after(15)
        print(f"\n  dead name server: {len(asked())} queries; window round trips over 15 s: "
              f"{stats['count']}, median {stats['median']:.1f} ms, worst {stats['worst']:.1f} ms",
              file=sys.stderr)
        self.assertGreater(stats["count"], 20)
        self.assertLess(stats["worst"], WORST_ROUND_TRIP_MS)
        page.wait_run_state("Running")
        self.assert_alive()

    def probe_stop_after(self, seconds):
        """Lets the probe run for `seconds` inside the page (the page's own clock), then stops it."""
        return self.driver.execute_async(
            "const [ms, done] = arguments;"
            "setTimeout(() => window.__orviProbe.stop().then(done), ms);", seconds * 1000)

    def test_a_discord_client_that_stops_reading_ends_each_send_within_its_limit(self):
        self.peer("--handshake", "stall")
        self.start()
        self.assertEqual(self.driver.invoke("discord_connect", {"appId": DISCORD_APP_ID}), ("ok", None))
        self.probe_start()
        # Writes of 64 KiB each, one after the other, until one fails: the client reads none,
        # so once the socket's buffer is full a write runs out of time (or what was sent has
        # lain unread past its bound); behind the failing one, a Discord command answers after
        # it, and a system command behind it is not held by it.
        result = self.driver.execute_async("""
          const done = arguments[0];
          const invoke = window.__ORVI__.invoke;
          const payload = (n) => ({ payload: { details: String(n).padEnd(65536, "x"), buttons: [] } });
          (async () => {
            const calls = [];
            for (let n = 0; n < 200; n++) {
              const t = performance.now();
              const order = [];
              const write = invoke("discord_set_activity", payload(n)).then(
                () => (order.push("set"), "ok"), (e) => (order.push("set"), "error: " + e));
              const behind = [
                invoke("discord_is_connected").then((v) => (order.push("connected"), v)),
                invoke("get_processes").then((v) => (order.push("processes"), Array.isArray(v))),
              ];
              const answer = await write;
              calls.push(performance.now() - t);
              const [connected, processes] = await Promise.all(behind);
              if (answer !== "ok")
                return done({ answer, calls, order, connected, processes,
                              after: await invoke("discord_set_activity", payload(-1)).catch((e) => e) });
            }
            done({ answer: "never failed", calls });
          })();
        """)
        stats = self.probe_stop()
        worst_write = max(result["calls"])
        print(f"\n  stalled Discord client: {len(result['calls'])} writes, the failing one took "
              f"{result['calls'][-1]:.0f} ms (worst {worst_write:.0f} ms); window round trips "
              f"meanwhile: {stats['count']}, median {stats['median']:.1f} ms, "
              f"worst {stats['worst']:.1f} ms", file=sys.stderr)
        self.assertIn(result["answer"], [
            "error: Discord IPC error: Discord has read nothing of what was sent for 10000 ms (it stopped reading)",
            "error: Discord IPC error: Discord did not take the message within 5000 ms (it stopped reading)"])
        self.assertLess(worst_write, WORST_FAILING_WRITE_MS)
        self.assertLess(result["order"].index("set"), result["order"].index("connected"))
        self.assertIs(result["connected"], False)  # dropped after the failed write
        self.assertIs(result["processes"], True)
        self.assertEqual(result["after"], "Not connected to Discord")
        self.assertLess(stats["worst"], WORST_ROUND_TRIP_MS)
        self.assert_alive()


if __name__ == "__main__":
    unittest.main(verbosity=2)
