"""Whole-program figures beside the blank WebKitGTK window of the shell's figures, built the
same way (the same render-mode choice), in one run (inside a display, see
bench/scripts/program.sh):
  - exec to the first frame of the Dashboard on the screen: Xvfb keeps its framebuffer in a
    file (-fbdir), and the first frame whose pixels show the white "Dashboard" heading counts;
    beside it exec to the window being mapped and to the page's first contentful paint by the
    page's own clock, all beside the blank page's exec to its load event;
  - CPU over 30 s and PSS of the program with its web processes: idle (nothing live), and with
    a profile live while the Dashboard is shown, while a field of the Editor has the focus, and
    while the window is hidden to the tray; beside the blank window idle, and the live figures
    beside the floor: the blank window showing one text that changes once a second
    (blank_webview --ticking), running beside the program and measured over the same seconds;
    the Editor also beside that page with a focused text field (--ticking-field), measured
    alone afterwards, since only one window has the keyboard: WebKit's blinking caret keeps
    its display link running, which costs more than the floor itself (the program's caret
    rests after the desktop's blink timeout, 10 s here, five seconds into the measured 30);
  - repaints per second while live with the Dashboard shown, beside the floor's: changes of the
    window's pixels on the screen, counted from Xvfb's framebuffer over the same seconds;
  - the bridge round trip (median, 99th percentile) of a call the window answers itself while
    a slow own command (a ping to an address that never answers) is queued.
The live runs have no WebDriver attached: a first run with automation makes the profile, sets
it to start at launch against the fake Discord peer and notes where the Editor's field is;
then the program starts plainly and the pointer (xdotool) moves it between the states."""
import contextlib
import mmap
import zlib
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
# A loaded machine starts the program more slowly: give each state longer to settle there.
SETTLE_SECONDS = int(os.environ.get("ORVI_BENCH_SETTLE_SECONDS", "5"))
# Places in the window (1240 by 800) the pointer clicks: the Editor's navigation row and the
# title bar's close button (which hides the window to the tray).
EDITOR_ROW, CLOSE_BUTTON = (76, 222), (1207, 20)
# Per measured state, in order: {process name: CPU seconds}.
WHERE = []
REPAINT_SECONDS = int(os.environ.get("ORVI_BENCH_REPAINT_SECONDS", "10"))


def thread_cpu(pid):
    """{(pid, process name, thread id): CPU seconds} of every live thread of the process and
    its descendants, to the nanosecond (schedstat), where /proc's tick counts have 10 ms steps,
    a tenth of what a quiet state spends in a second."""
    seconds = {}
    for p in descendants(pid):
        try:
            with open(f"/proc/{p}/stat") as f:
                name = f.read().split("(", 1)[1].rsplit(")", 1)[0]
            for task in os.listdir(f"/proc/{p}/task"):
                with contextlib.suppress(OSError):
                    with open(f"/proc/{p}/task/{task}/schedstat") as f:
                        seconds[(p, name, task)] = int(f.read().split()[0]) / 1e9
        except OSError:
            pass
    return seconds


def cpu_used(before, after):
    """{(pid, process name): CPU seconds} spent between two thread_cpu readings: a thread that
    began in between counts whole, one that ended takes its time with it (the threads that
    come and go in a steady state are idle pool threads)."""
    used = {}
    for (p, name, task), seconds in after.items():
        used[(p, name)] = used.get((p, name), 0) + seconds - before.get((p, name, task), 0)
    return used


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

    def signature(self, rows):
        """One checksum over the given (offset, length) runs of the framebuffer."""
        view, crc = memoryview(self.map), 0
        for offset, length in rows:
            crc = zlib.crc32(view[offset:offset + length], crc)
        return crc

    def rows(self, x, y, width, height, step=2):
        """Every `step`-th pixel row of a box, as (offset, length) runs."""
        return [(self.offset + r * self.line + x * self.bpp, width * self.bpp) for r in range(y, y + height, step)]

    def repaints(self, boxes, seconds):
        """How many times per second the pixels of each box changed: changes closer than 15 ms
        together count as one (a repaint reaches the screen in more than one copy)."""
        runs = [self.rows(*box) for box in boxes]
        last = [self.signature(r) for r in runs]
        changed_at = [None] * len(boxes)
        counts = [0] * len(boxes)
        end = time.monotonic() + seconds
        while (now := time.monotonic()) < end:
            for i, r in enumerate(runs):
                sig = self.signature(r)
                if sig != last[i]:
                    if changed_at[i] is None or now - changed_at[i] > 0.015:
                        counts[i] += 1
                    last[i], changed_at[i] = sig, now
            time.sleep(0.003)
        return [c / seconds for c in counts]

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
        dashboard_drawn(screen, info, 0.002)
        return mapped, time.time() * 1000 - exec_ms
    finally:
        run.stop()


def dashboard_drawn(screen, info, poll=0.05):
    """Waits for the heading "Dashboard" (at 257..400 by 75..100 in the window) on the screen."""
    x, y = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])
    wait_until(lambda: screen.bright(x + 257, y + 75, x + 400, y + 100), 60, poll, "the Dashboard")


@contextlib.contextmanager
def launched(binary, blank, automation, args=()):
    subject = Subject(binary, blank)
    subject.args = list(args)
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


def window_box(name):
    """(x, y, width, height) of the window with that title on the screen, or None."""
    r = subprocess.run(["xwininfo", "-name", name], capture_output=True, text=True, timeout=10)
    if r.returncode != 0 or "IsViewable" not in r.stdout:
        return None
    field = lambda key: int(r.stdout.split(key + ":", 1)[1].split()[0])
    return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))


@contextlib.contextmanager
def floor_window():
    """The floor, at the screen's left edge, clear of the program's centred window."""
    with launched(BLANK, True, False, ["--ticking"]) as floor:
        wait_until(lambda: window_box("floor"), 20, what="the floor's window")
        xdo("search", "--name", "^floor$", "windowmove", "%@", 0, 0)
        # At the left edge (the window manager's frame aside).
        wait_until(lambda: window_box("floor")[0] < 50, 10, what="the floor's window moved")
        yield floor


@contextlib.contextmanager
def field_floor():
    """The floor with a focused text field, the only window on the screen."""
    with launched(BLANK, True, False, ["--ticking-field"]) as field:
        wait_until(lambda: window_box("floor"), 20, what="the field floor's window")
        xdo("search", "--name", "^floor$", "windowactivate", "--sync", "%@")
        yield field


def program_box(run):
    info = run.window_info()
    return tuple(int(info[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def live_program(floor, screen):
    """{state: (PSS KiB, own pages KiB, CPU s, the floor's CPU s)} of the program broadcasting,
    in one plain run, and the repaints per second (program, floor) while shown."""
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
        dashboard_drawn(screen, run.window_info())
        still_live = lambda: program.poll() is None and peer.activities()[-1] is not None
        figures = {"shown": measure(program.pid, still_live, floor)}
        repaints = screen.repaints([program_box(run), window_box("floor")], REPAINT_SECONDS)
        click(run, EDITOR_ROW)
        time.sleep(1)
        click(run, box)
        figures["editor"] = measure(program.pid, still_live, floor)
        click(run, CLOSE_BUTTON)
        wait_until(lambda: not run.mapped(), 10, what="the window hidden to the tray")
        figures["hidden"] = measure(program.pid, still_live, floor)
        return figures, repaints
    finally:
        run.stop()


def idle_program(blank, screen):
    run = Run()
    try:
        run.start_bus()
        program = run.spawn([PROGRAM], env=run.env, stderr=subprocess.DEVNULL)
        wait_until(lambda: run.mapped(), 20, what="the window")
        dashboard_drawn(screen, run.window_info())
        return measure(program.pid, lambda: program.poll() is None, blank)
    finally:
        run.stop()


def measure(pid, still_up, beside=None, where=True):
    """(PSS KiB, own pages KiB, CPU seconds, and the window beside's (CPU seconds, PSS KiB, own
    pages KiB)) over STATE_SECONDS, after SETTLE_SECONDS for the state to settle; `where`
    notes the state's CPU per process in WHERE."""
    time.sleep(SETTLE_SECONDS)
    others = [beside.proc.pid] if beside else []
    before = [thread_cpu(p) for p in [pid, *others]]
    time.sleep(STATE_SECONDS)
    spent = [cpu_used(b, thread_cpu(p)) for p, b in zip([pid, *others], before)]
    used = [sum(s.values()) for s in spent]
    parts = {}
    for key, seconds in spent[0].items():
        name = "program" if key[0] == pid else key[1]
        parts[name] = parts.get(name, 0) + seconds
    if where:
        WHERE.append(parts)
    if not still_up():
        raise SystemExit("the program did not stay up (and live) through the measured state")
    beside_figures = (used[1], pss_kib(others[0]), own_pages_kib(others[0])) if others else None
    return pss_kib(pid), own_pages_kib(pid), used[0], beside_figures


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
    rows.append(("exec to window mapped (median)", "ms", statistics.median(m for m, _ in starts), "blank",
                 blank_load))
    first_frame = statistics.median(d for _, d in starts)
    rows.append(("exec to first frame of the Dashboard on screen (median)", "ms", first_frame, "blank", blank_load))
    rows.append(("exec to first contentful paint, page clock (median)", "ms",
                 statistics.median(first_paint_ms() for _ in range(ROUNDS)), "blank", blank_load))
    with launched(BLANK, True, False) as blank:
        idle = idle_program(blank, screen)
    _, blank_pss, blank_own = idle[3]
    with floor_window() as floor:
        live, (repaints, floor_repaints) = live_program(floor, screen)
    with field_floor() as field:
        field_cpu = measure(field.proc.pid, lambda: field.proc.poll() is None, where=False)[2]
    states = {"idle": idle, **live}
    names = {"idle": "idle (nothing live), Dashboard shown", "shown": "live, Dashboard shown",
             "editor": "live, an Editor field focused", "hidden": "live, hidden to the tray"}
    share = lambda cpu: 100 * cpu / STATE_SECONDS
    ratio = {}
    for key, (pss, own, cpu, beside) in states.items():
        reference = "blank" if key == "idle" else "floor"
        ratio[key] = cpu / beside[0] if beside[0] else float("nan")
        rows.append((f"CPU, {names[key]}", "%", share(cpu), reference, share(beside[0])))
        rows.append((f"PSS, {names[key]}", "KiB", pss, "blank", blank_pss))
        if own is not None and blank_own is not None:
            rows.append((f"PSS as if alone, {names[key]}", "KiB", own, "blank", blank_own))
    # The Editor beside what WebKit's blinking caret costs on its own: the floor page with a
    # focused text field, alone on the screen so that its window has the keyboard.
    rows.append((f"CPU, {names['editor']} (vs a field)", "%",
                 share(states["editor"][2]), "field", share(field_cpu)))
    rows.append(("repaints per second, live, Dashboard shown", "/s", repaints, "floor", floor_repaints))
    try:
        median, p99 = round_trip_queued(PROGRAM, False)
        blank_median, blank_p99 = round_trip_queued(BLANK, True)
    except OSError as e:  # the black hole's address is taken (another run of this script)
        print(f"bridge round trip not measured: {e}")
        median = p99 = blank_median = blank_p99 = float("nan")
    rows.append(("bridge round trip with a 3 s ping queued, median", "ms", median, "blank", blank_median))
    rows.append(("bridge round trip with a 3 s ping queued, 99th pct", "ms", p99, "blank", blank_p99))

    print(f"render mode: {os.environ.get('ORVI_RENDER') or 'detected'}; CPU in % of one core over {STATE_SECONDS} s;")
    print("blank = the shell's blank WebKitGTK window (exec to its load event for the start figures, idle for")
    print("CPU and PSS, its echo handler for the round trip); floor = the same window showing one text that")
    print("changes once a second, running beside the program over the same seconds; PSS as if alone = every")
    print("physical page of the process and its web processes counted once, which other programs' WebKit")
    print("windows do not move; field = the floor with a focused text field, alone on the screen;")
    print(f"repaints counted over {REPAINT_SECONDS} s; load average now {load_average()}")
    print(f"{'figure':56} {'unit':>4} {'program':>10} {'vs':>5} {'ref':>10} {'ratio':>7}")
    for name, unit, o, ref, b in rows:
        print(f"{name:56} {unit:>4} {o:10.2f} {ref:>5} {b:10.2f} {o / b if b else float('nan'):7.2f}")
    pss_max = max(p for p, _, _, _ in states.values())
    goals = [("live shown <= 1.5 x floor", ratio["shown"] <= 1.5),
             ("live, an Editor field focused <= 2 x floor", ratio["editor"] <= 2),
             ("live hidden <= 0.5 x floor", ratio["hidden"] <= 0.5),
             ("idle <= 2 x blank", ratio["idle"] <= 2),
             ("PSS <= 1.2 x blank (every state)", pss_max <= 1.2 * blank_pss),
             ("first Dashboard frame <= 1.0 x blank load", first_frame <= 1.0 * blank_load),
             ("repaints per second live shown <= 1.2", repaints <= 1.2)]
    if blank_own is not None and all(own is not None for _, own, _, _ in states.values()):
        goals.insert(5, ("PSS as if alone <= 1.2 x blank (every state)",
                         max(own for _, own, _, _ in states.values()) <= 1.2 * blank_own))
    print("where the CPU goes (% of one core):")
    for key, parts in zip(states, WHERE):
        print(f"  {names[key]}: " + ", ".join(f"{n} {share(c):.2f}" for n, c in sorted(parts.items())))
    for goal, met in goals:
        print(f"goal {goal}: {'met' if met else 'MISSED'}")


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


if __name__ == "__main__":
    main()
