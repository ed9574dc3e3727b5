"""Whole-program figures beside the blank WebKitGTK window of the shell's figures, built the
same way (the same render-mode choice), in one run (inside a display, see
bench/scripts/program.sh):
  - exec to the first frame of the Dashboard on the screen: Xvfb keeps its framebuffer in a
    file (-fbdir), and the first frame whose pixels show the white "Dashboard" heading counts;
    beside it exec to the window being mapped and to the page's first contentful paint by the
    page's own clock, all beside the blank page's exec to its load event;
  - CPU over 30 s and PSS of the program with its web processes: idle (nothing live), and with
    a profile live while the Dashboard is shown, while a field of the Editor has the focus, and
    while the window is hidden to the tray; beside the blank window idle;
  - the bridge round trip (median, 99th percentile) of a call the window answers itself while
    a slow own command (a ping to an address that never answers) is queued.
The live runs have no WebDriver attached: a first run with automation makes the profile, sets
it to start at launch against the fake Discord peer and notes where the Editor's field is;
then the program starts plainly and the pointer (xdotool) moves it between the states."""
import contextlib
import mmap
import os
import json
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "shell"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e", "program"))
from measure import BLANK, Subject, descendants, load_ms, own_pages_kib, pss_kib  # noqa: E402  (the shell's figures)
from program_kit import FakePeer, Page  # noqa: E402
from harness import PROGRAM, Run, wait_until  # noqa: E402

ROUNDS = int(os.environ.get("ORVI_BENCH_ROUNDS", "3"))
STATE_SECONDS = int(os.environ.get("ORVI_BENCH_STATE_SECONDS", "30"))
# Places in the window (1240 by 800) the pointer clicks: the Editor's navigation row and the
# title bar's close button (which hides the window to the tray).
EDITOR_ROW, CLOSE_BUTTON = (76, 222), (1207, 20)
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


def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, timeout=10)


def click(run, at):
    info = run.window_info()
    xdo("mousemove", int(info["Absolute upper-left X"]) + at[0], int(info["Absolute upper-left Y"]) + at[1])
    xdo("click", 1)


def live_program():
    """{state: (PSS KiB, CPU s)} of the program broadcasting, in one plain run."""
    run = Run()
    try:
        run.start_bus()
        peer = FakePeer(run)
        run.start_program()
        page = Page(run.webdriver())
        page.new_profile("Bench", "{cpu} · {ram}")
        page.fill(page.field("State (second line)"), "since {time}")
        box = run.driver.execute(
            "const r = document.getElementById(document.evaluate(\"//label[normalize-space(.)='State (second line)']\","
            " document, null, 9, null).singleNodeValue.htmlFor).getBoundingClientRect();"
            "return [Math.round(r.x + 20), Math.round(r.y + r.height / 2)]")
        page.navigate("Settings")
        page.choose("Auto-start profile", "Bench")
        run.driver.fire("quit_app")
        run.program.wait(15)
        run.driver.close()
        run.driver = None

        program = run.spawn([PROGRAM], env=run.env, stderr=subprocess.DEVNULL)
        wait_until(lambda: peer.activities(), 30, what="the profile live at launch")
        wait_until(lambda: run.mapped(), 20, what="the window")
        still_live = lambda: program.poll() is None and peer.activities()[-1] is not None
        figures = {"shown": measure(program.pid, still_live)}
        click(run, EDITOR_ROW)
        time.sleep(1)
        click(run, box)
        figures["editor"] = measure(program.pid, still_live)
        click(run, CLOSE_BUTTON)
        wait_until(lambda: not run.mapped(), 10, what="the window hidden to the tray")
        figures["hidden"] = measure(program.pid, still_live)
        return figures
    finally:
        run.stop()


def idle_program():
    run = Run()
    try:
        run.start_bus()
        program = run.spawn([PROGRAM], env=run.env, stderr=subprocess.DEVNULL)
        wait_until(lambda: run.mapped(), 20, what="the window")
        return measure(program.pid, lambda: program.poll() is None)
    finally:
        run.stop()


def idle_blank():
    with launched(BLANK, True, False) as blank:
        return measure(blank.proc.pid, lambda: True)


def measure(pid, still_up):
    """(PSS KiB, own pages KiB, CPU seconds) over STATE_SECONDS, after a moment for the state
    to settle."""
    time.sleep(5)
    start = cpu_seconds(pid)
    time.sleep(STATE_SECONDS)
    used = cpu_seconds(pid) - start
    if not still_up():
        raise SystemExit("the program did not stay up (and live) through the measured state")
    return pss_kib(pid), own_pages_kib(pid), used


BLACK_HOLE = "127.0.0.2"
ROUND_TRIP_WHILE_QUEUED = """
const [blank, done] = arguments;
const call = blank
  ? () => window.webkit.messageHandlers.echo.postMessage({cmd: 'plugin:app|version', args: {}})
  : () => window.__ORVI__.invoke('plugin:app|version', {});
// A ping that waits its full 3 s is kept queued throughout (the blank window has none).
let pinging = !blank;
const ping = () => window.__ORVI__.invoke('get_ping_ms', {}).finally(() => { if (pinging) ping(); });
(async () => {
  if (pinging) { ping(); await new Promise(r => setTimeout(r, 100)); }
  const times = [];
  // 300 calls, or as many as 20 s allow when each waits behind the ping.
  const end = performance.now() + 20000;
  for (let i = 0; i < 300 && performance.now() < end; i++) {
    const t = performance.now();
    await call();
    times.push(performance.now() - t);
  }
  pinging = false;
  done(times);
})().catch(e => done(String(e)));
"""


@contextlib.contextmanager
def black_hole():
    """A listener whose full accept queue drops every further connect attempt unanswered."""
    import socket
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((BLACK_HOLE, 443))
    listener.listen(0)
    fill = []
    for _ in range(3):
        c = socket.socket()
        c.setblocking(False)
        c.connect_ex((BLACK_HOLE, 443))
        fill.append(c)
    try:
        yield
    finally:
        for c in fill:
            c.close()
        listener.close()


def round_trip_queued(binary, blank):
    """(median, 99th percentile) in ms; the program resolves Discord's web host to the black
    hole through its own /etc/hosts in a private mount namespace."""
    subject = Subject(binary, blank)
    if not blank:
        web_host = json.load(open(os.path.join(HERE, "..", "..", "config", "settings.json")))["discordWebHost"]
        hosts = os.path.join(tempfile.mkdtemp(), "hosts")
        with open(hosts, "w") as f:
            f.write(f"127.0.0.1 localhost\n{BLACK_HOLE} {web_host}\n")
        subject.binary = "/bin/sh"
        subject.args = ["-c", f"mount --bind {hosts} /etc/hosts && exec {binary}"]
    with black_hole():
        subject.launch(automation=True, wrapper=None if blank else ["unshare", "-m"])
        try:
            times = sorted(subject.driver().execute_async(ROUND_TRIP_WHILE_QUEUED, blank))
        finally:
            subject.stop()
    return statistics.median(times), times[max(0, int(len(times) * 0.99) - 1)]


def main():
    rows = []
    screen = Screen(os.path.join(os.environ["ORVI_BENCH_FBDIR"], "Xvfb_screen0"))
    starts = [dashboard_ms(screen) for _ in range(ROUNDS)]
    blank_load = statistics.median(load_ms(Subject(BLANK, True)) for _ in range(ROUNDS))
    rows.append(("exec to window mapped (median)", "ms", statistics.median(m for m, _ in starts), blank_load))
    first_frame = statistics.median(d for _, d in starts)
    rows.append(("exec to first frame of the Dashboard on screen (median)", "ms", first_frame, blank_load))
    rows.append(("exec to first contentful paint, page clock (median)", "ms",
                 statistics.median(first_paint_ms() for _ in range(ROUNDS)), blank_load))
    blank_pss, blank_own, blank_cpu = idle_blank()
    states = {"idle": idle_program(), **live_program()}
    names = {"idle": "idle (nothing live), Dashboard shown", "shown": "live, Dashboard shown",
             "editor": "live, an Editor field focused", "hidden": "live, hidden to the tray"}
    share = lambda cpu: 100 * cpu / STATE_SECONDS
    for key, (pss, own, cpu) in states.items():
        rows.append((f"CPU, {names[key]}", "%", share(cpu), share(blank_cpu)))
        rows.append((f"PSS, {names[key]}", "KiB", pss, blank_pss))
        if own is not None and blank_own is not None:
            rows.append((f"PSS as if alone, {names[key]}", "KiB", own, blank_own))
    median, p99 = round_trip_queued(PROGRAM, False)
    blank_median, blank_p99 = round_trip_queued(BLANK, True)
    rows.append(("bridge round trip with a 3 s ping queued, median", "ms", median, blank_median))
    rows.append(("bridge round trip with a 3 s ping queued, 99th pct", "ms", p99, blank_p99))

    print(f"render mode: {os.environ.get('ORVI_RENDER') or 'detected'}; CPU in % of one core over {STATE_SECONDS} s;")
    print("blank = the shell's blank WebKitGTK window (exec to its load event for the start figures, idle for")
    print("CPU and PSS, its echo handler for the round trip); PSS as if alone = every physical page of the")
    print("process and its web processes counted once, which other programs' WebKit windows do not move)")
    print(f"{'figure':56} {'unit':>4} {'program':>10} {'blank':>10} {'ratio':>7}")
    for name, unit, o, b in rows:
        print(f"{name:56} {unit:>4} {o:10.2f} {b:10.2f} {o / b if b else float('nan'):7.2f}")
    goals = [("live shown <= 5 % of one core", share(states["shown"][2]) <= 5),
             ("live hidden <= 2 % of one core", share(states["hidden"][2]) <= 2),
             ("PSS <= 1.3 x blank (every state)", max(p for p, _, _ in states.values()) <= 1.3 * blank_pss),
             ("first Dashboard frame <= 1.5 x blank load", first_frame <= 1.5 * blank_load)]
    if blank_own is not None and all(own is not None for _, own, _ in states.values()):
        goals.insert(3, ("PSS as if alone <= 1.3 x blank (every state)",
                         max(own for _, own, _ in states.values()) <= 1.3 * blank_own))
    for goal, met in goals:
        print(f"goal {goal}: {'met' if met else 'MISSED'}")


if __name__ == "__main__":
    main()
