"""Whole-program figures while a profile is live, beside the blank WebKitGTK window of the
shell's figures (run inside a display, see bench/scripts/program.sh):
  - exec to the first frame of the Dashboard on the screen: Xvfb keeps its framebuffer in a
    file (-fbdir), and the first frame whose pixels show the white "Dashboard" heading counts;
    beside it exec to the window being mapped and to the page's first contentful paint by the
    page's own clock, all beside the blank page's exec to its load event;
  - PSS of the program with its web processes after one minute live;
  - CPU time of the program and its web processes over 60 live seconds.
The live runs have no WebDriver attached: a first run with automation makes the profile and
sets it to start at launch against the fake Discord peer, then the program starts plainly."""
import contextlib
import mmap
import os
import statistics
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "shell"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e", "program"))
from measure import BLANK, Subject, descendants, load_ms, pss_kib  # noqa: E402  (the shell's figures)
from program_kit import FakePeer, Page  # noqa: E402
from harness import PROGRAM, Run, wait_until  # noqa: E402

ROUNDS = int(os.environ.get("ORVI_BENCH_ROUNDS", "3"))
LIVE_SECONDS = int(os.environ.get("ORVI_BENCH_LIVE_SECONDS", "60"))
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    total = 0
    for p in descendants(pid):
        try:
            with open(f"/proc/{p}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except OSError:
            pass
    return total / TICKS


class Screen:
    """The display's framebuffer as Xvfb writes it (an XWD file), read in place."""

    def __init__(self, path):
        self.file = open(path, "rb")
        self.map = mmap.mmap(self.file.fileno(), 0, access=mmap.ACCESS_READ)
        head = struct.unpack(">25I", self.map[:100])
        if head[1] != 7:  # the XWD version, in the writer's byte order
            head = struct.unpack("<25I", self.map[:100])
        self.offset = head[0] + head[19] * 12  # header, then the colour map
        self.line, self.bpp = head[12], head[11] // 8

    def bright(self, x0, y0, x1, y1):
        """Whether the box holds a pixel near white (the dark theme's heading text)."""
        for y in range(y0, y1):
            row = self.map[self.offset + y * self.line + x0 * self.bpp:self.offset + y * self.line + x1 * self.bpp]
            for i in range(0, len(row), self.bpp):
                if row[i] >= 230 and row[i + 1] >= 230 and row[i + 2] >= 230:
                    return True
        return False


def dashboard_ms(screen):
    """exec to the window mapped, and exec to the Dashboard heading on the screen."""
    run = Run()
    try:
        run.start_bus()
        exec_ms = time.time() * 1000
        run.start_program(automation=False)
        info = wait_until(lambda: run.mapped() and run.window_info(), 20, 0.002, "the window")
        mapped = time.time() * 1000 - exec_ms
        x, y = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])
        # The heading "Dashboard" sits at 257..400 by 75..100 in the window.
        wait_until(lambda: screen.bright(x + 257, y + 75, x + 400, y + 100), 20, 0.002, "the Dashboard")
        return mapped, time.time() * 1000 - exec_ms
    finally:
        run.stop()


@contextlib.contextmanager
def launched(binary, blank, automation):
    subject = Subject(binary, blank)
    subject.launch(automation=automation)
    try:
        yield subject
    finally:
        subject.stop()


def first_paint_ms():
    """exec to the page's first contentful paint (the boot splash) by the page's own clock."""
    with launched(PROGRAM, False, True) as subject:
        d = subject.driver()
        fcp = wait_until(lambda: d.execute(
            "const p = performance.getEntriesByName('first-contentful-paint')[0];"
            "return p ? performance.timeOrigin + p.startTime : 0"), 20, what="the first paint")
        return fcp - subject.exec_ms


def live_program():
    """(PSS KiB after the live minute, CPU seconds over it) of the program broadcasting."""
    run = Run()
    try:
        run.start_bus()
        peer = FakePeer(run)
        run.start_program()
        page = Page(run.webdriver())
        page.new_profile("Bench", "{cpu} · {ram}")
        page.fill(page.field("State (second line)"), "since {time}")
        page.navigate("Settings")
        page.choose("Auto-start profile", "Bench")
        run.driver.fire("quit_app")
        run.program.wait(15)
        run.driver.close()
        run.driver = None

        program = run.spawn([PROGRAM], env=run.env, stderr=subprocess.DEVNULL)
        wait_until(lambda: peer.activities(), 30, what="the profile live at launch")
        return measure_live(program.pid, lambda: program.poll() is None and peer.activities()[-1] is not None)
    finally:
        run.stop()


def live_blank():
    with launched(BLANK, True, False) as blank:
        return measure_live(blank.proc.pid, lambda: True)


def measure_live(pid, still_live):
    time.sleep(5)  # past the start-up work
    start = cpu_seconds(pid)
    time.sleep(LIVE_SECONDS)
    used = cpu_seconds(pid) - start
    if not still_live():
        raise SystemExit("the program did not stay up and live through the measured minute")
    return pss_kib(pid), used


def main():
    rows = []
    screen = Screen(os.path.join(os.environ["ORVI_BENCH_FBDIR"], "Xvfb_screen0"))
    starts = [dashboard_ms(screen) for _ in range(ROUNDS)]
    blank_load = statistics.median(load_ms(Subject(BLANK, True)) for _ in range(ROUNDS))
    rows.append(("exec to window mapped (median)", "ms", statistics.median(m for m, _ in starts), blank_load))
    rows.append(("exec to first frame of the Dashboard on screen (median)", "ms",
                 statistics.median(d for _, d in starts), blank_load))
    rows.append(("exec to first contentful paint, page clock (median)", "ms",
                 statistics.median(first_paint_ms() for _ in range(ROUNDS)), blank_load))
    (pss, cpu), (blank_pss, blank_cpu) = live_program(), live_blank()
    rows.append((f"PSS with web processes after {LIVE_SECONDS} s live", "KiB", pss, blank_pss))
    rows.append((f"CPU time with web processes over {LIVE_SECONDS} live s", "s", cpu, blank_cpu))

    print("blank = the shell's blank WebKitGTK window (exec to its page load event for the start figures;")
    print("idle over the same minute for PSS and CPU)")
    print(f"{'figure':56} {'unit':>4} {'program':>10} {'blank':>10} {'ratio':>7}")
    for name, unit, o, b in rows:
        print(f"{name:56} {unit:>4} {o:10.1f} {b:10.2f} {o / b if b else float('nan'):7.2f}")
    print(f"CPU share of one core while live: {100 * cpu / LIVE_SECONDS:.2f} %")


if __name__ == "__main__":
    main()
