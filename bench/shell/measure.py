"""Whole-process figures of the program beside a blank WebKitGTK window (run inside a
display, see bench/scripts/shell.sh): exec to the page's load event, PSS of the process and
its web processes after 10 idle seconds, the bridge round trip over 1,000 invokes, and the
stripped executable size. Prints a table with the ratio of each figure to the blank window."""
import array
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e", "shell"))
from harness import BUILD, Run, WebDriver, free_port, process_tree, wait_until  # noqa: E402

PROGRAM = os.path.join(BUILD, "orvi-zovezoda")
BLANK = os.path.join(BUILD, "bench", "shell", "blank_webview")
ROUNDS = int(os.environ.get("ORVI_BENCH_ROUNDS", "5"))


def descendants(pid):
    """The process and every process below it."""
    return [pid] + [p for p, _ in process_tree(pid)]


def pss_kib(pid):
    total = 0
    for p in descendants(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


PAGE_KIB = os.sysconf("SC_PAGE_SIZE") // 1024


def own_pages_kib(pid):
    """The physical pages the process and its web processes map, each counted once: the PSS
    they would have if nothing else on the machine mapped the same library pages. Kernel PSS
    splits a library page among every process mapping it, so other engineers' WebKit windows
    move it by tens of MiB from one minute to the next; this figure does not move with them.
    None where page frame numbers are hidden (reading them needs CAP_SYS_ADMIN)."""
    frames = set()
    for p in descendants(pid):
        try:
            with open(f"/proc/{p}/smaps") as smaps, open(f"/proc/{p}/pagemap", "rb") as pagemap:
                start = end = 0
                for line in smaps:
                    if "-" in line.split(" ", 1)[0] and not line.startswith("VmFlags"):
                        start, end = (int(x, 16) for x in line.split(" ", 1)[0].split("-"))
                    elif line.startswith("Rss:") and int(line.split()[1]) > 0:
                        pagemap.seek(start // 4096 * 8)
                        entries = array.array("Q", pagemap.read((end - start) // 4096 * 8))
                        frames.update(e & FRAME_MASK for e in entries if e >> 63)
        except OSError:
            pass
    frames.discard(0)
    return len(frames) * PAGE_KIB if frames else None


FRAME_MASK = (1 << 55) - 1


class Subject:
    """One program under measurement: its own folders, bus and (optionally) WebDriver."""

    def __init__(self, binary, blank):
        self.binary, self.blank = binary, blank
        self.args = []

    def launch(self, automation, wrapper=None):
        self.run = Run()
        self.run.start_bus(with_tray_host=not self.blank)
        env = dict(self.run.env)
        if automation:
            self.run.inspector = free_port()
            env["ORVI_WEBVIEW_AUTOMATION"] = "1"
            env["WEBKIT_INSPECTOR_SERVER"] = f"127.0.0.1:{self.run.inspector}"
        self.exec_ms = time.time() * 1000
        self.proc = self.run.spawn([*(wrapper or []), self.binary, *self.args], env=env, stderr=subprocess.DEVNULL)

    def driver(self):
        port = free_port()
        self.run.spawn(["WebKitWebDriver", f"--port={port}", f"--target=127.0.0.1:{self.run.inspector}"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        d = WebDriver(port)

        def up():
            try:
                d.start()
                return True
            except Exception:
                return False

        wait_until(up, 30, 0.1, "a WebDriver session")
        wait_until(lambda: d.execute("return performance.timing.loadEventEnd > 0"), 30, what="load")
        self.run.driver = d
        return d

    def stop(self):
        self.run.stop()


def load_ms(subject):
    subject.launch(automation=True)
    d = subject.driver()
    end = d.execute("return performance.timing.loadEventEnd")
    subject.stop()
    return end - subject.exec_ms


def idle_pss(subject):
    subject.launch(automation=False)
    time.sleep(10)
    kib = pss_kib(subject.proc.pid)
    subject.stop()
    return kib


ROUND_TRIP = """
const [blank, done] = arguments;
const call = blank
  ? () => window.webkit.messageHandlers.echo.postMessage({cmd: 'discord_is_connected', args: {}})
  : () => window.__ORVI__.invoke('discord_is_connected', {});
// The page clock ticks in whole milliseconds, so the 1,000 invokes run as 100 groups of 10
// awaited one after the other, and each group gives the mean time of its invokes.
(async () => {
  for (let i = 0; i < 50; i++) await call();
  const times = [];
  for (let g = 0; g < 100; g++) {
    const t = performance.now();
    for (let i = 0; i < 10; i++) await call();
    times.push((performance.now() - t) / 10);
  }
  done(times);
})().catch(e => done(String(e)));
"""


def round_trip(subject):
    subject.launch(automation=True)
    d = subject.driver()
    times = sorted(d.execute_async(ROUND_TRIP, subject.blank))
    subject.stop()
    return statistics.median(times) * 1000, times[int(len(times) * 0.99) - 1] * 1000


def stripped_size(binary):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "stripped")
        subprocess.run(["strip", "-o", out, binary], check=True)
        return os.path.getsize(out)


def main():
    program, blank = Subject(PROGRAM, False), Subject(BLANK, True)
    rows = []

    def figure(name, unit, measure):
        ours = [measure(program) for _ in range(ROUNDS)]
        floor = [measure(blank) for _ in range(ROUNDS)]
        o, b = statistics.median(ours), statistics.median(floor)
        rows.append((name, unit, o, b))

    figure("exec to page load event (median of runs)", "ms", load_ms)
    figure("PSS with web processes after 10 s idle", "KiB", idle_pss)
    med = [round_trip(program) for _ in range(max(1, ROUNDS // 2))]
    bmed = [round_trip(blank) for _ in range(max(1, ROUNDS // 2))]
    rows.append(("bridge round trip, median (1,000 invokes)", "µs", statistics.median(m for m, _ in med),
                 statistics.median(m for m, _ in bmed)))
    rows.append(("bridge round trip, 99th percentile (groups of 10)", "µs", statistics.median(p for _, p in med),
                 statistics.median(p for _, p in bmed)))
    rows.append(("stripped executable size", "KiB", stripped_size(PROGRAM) / 1024, stripped_size(BLANK) / 1024))

    print(f"{'figure':50} {'unit':>4} {'program':>12} {'blank':>12} {'ratio':>7}")
    for name, unit, o, b in rows:
        print(f"{name:50} {unit:>4} {o:12.1f} {b:12.1f} {o / b if b else float('nan'):7.2f}")


if __name__ == "__main__":
    if not shutil.which("WebKitWebDriver"):
        sys.exit("WebKitWebDriver is missing")
    main()
