"""End-to-end tests of the real program under Xvfb, openbox and xcompmgr: window main,
the bridge, close-to-hide, single instance, the tray over D-Bus, exit codes."""
import json
import os
import re
import shutil
import subprocess
import time
import unittest

from display import StartupMessages, egl_driver_name, grab
from harness import ARTIFACTS, FAKE_DISCORD, IDENTIFIER, PATIENCE, ROOT, SETTINGS, Run, wait_until


class ShellTest(unittest.TestCase):
    tray = True

    def setUp(self):
        self.run_ = Run()
        self.addCleanup(self.run_.stop)
        self.run_.start_bus(with_tray_host=self.tray)

    def start(self, **kw):
        self.run_.start_program(**kw)
        return self.run_.webdriver()

    def assert_alive(self):
        """A command's round trip through the main loop and the command worker answers after
        whatever the step before set going there, an exit included; then the process is there."""
        self.assertEqual(self.run_.driver.invoke("plugin:app|name"), ("ok", "Orvi Zovezoda"))
        self.assertEqual(self.run_.driver.invoke("discord_is_connected")[0], "ok")
        self.assertIsNone(self.run_.program.poll(), "the program ended")


class WindowMain(ShellTest):
    def test_opens_centred_undecorated_transparent_with_its_minimum_size(self):
        d = self.start(env={"ORVI_RENDER": "gpu"})  # software GL draws an opaque window
        info = self.run_.window_info()
        self.assertEqual((info["Width"], info["Height"]), ("1240", "800"))
        screen = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True, timeout=10).stdout
        sw = int(re.search(r"Width: (\d+)", screen).group(1))
        sh = int(re.search(r"Height: (\d+)", screen).group(1))
        x, y = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])
        self.assertLessEqual(abs(x - (sw - 1240) // 2), 1)
        self.assertLessEqual(abs(y - (sh - 800) // 2), 1)
        self.assertEqual(info["Depth"], "32")  # an ARGB visual: the background can be clear
        props = self.run_.xprop("_MOTIF_WM_HINTS", "WM_NORMAL_HINTS", "_NET_FRAME_EXTENTS", "WM_NAME")
        self.assertRegex(props, r"_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0")  # no decorations
        self.assertIn("program specified minimum size: 1000 by 660", props)
        self.assertRegex(props, r"_NET_FRAME_EXTENTS\(CARDINAL\) = 0, 0, 0, 0")  # no frame, no border
        self.assertIn('"Orvi Zovezoda"', props)
        # The icon in each size up to 128 px, so the desktop never scales one.
        icons = re.findall(r"Icon \((\d+) x (\d+)\)", self.run_.xprop("_NET_WM_ICON"))
        self.assertEqual(sorted(int(w) for w, h in icons if w == h), [16, 24, 32, 48, 64, 128])
        d.screenshot("window-main")
        # Asking for less than the minimum leaves the window at the minimum.
        d.set_rect(width=600, height=400)
        wait_until(lambda: self.run_.window_info()["Width"] == "1000", 5, what="the resize")
        info = self.run_.window_info()
        self.assertEqual((info["Width"], info["Height"]), ("1000", "660"))

    def test_the_sign_in_argument_changes_nothing(self):
        self.start(args=("--minimized",))
        self.assertTrue(self.run_.mapped())
        info = self.run_.window_info()
        self.assertEqual((info["Width"], info["Height"]), ("1240", "800"))

    # openbox's top margin stands for a 24-pixel panel, so the work area is less than the screen.
    OPENBOX_PANEL = """<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc"><margins><top>24</top><bottom>0</bottom>
<left>0</left><right>0</right></margins></openbox_config>"""

    def test_fits_the_work_area_of_a_small_or_scaled_screen(self):
        # (screen, environment, the window's box in device pixels, its minimum as X reports it)
        cases = [("1280x600", {}, (20, 24, 1240, 576), "1000 by 576"),
                 ("1920x1080", {"GDK_SCALE": "2"}, (0, 24, 1920, 1056), "1920 by 1056")]
        config = os.path.join(self.run_.tmp, "openbox.xml")
        with open(config, "w") as f:
            f.write(self.OPENBOX_PANEL)
        for screen, env, box, minimum in cases:
            with self.subTest(screen=screen, env=env):
                read, write = os.pipe()
                self.run_.spawn(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{screen}x24",
                                 "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
                os.close(write)
                with os.fdopen(read) as f:
                    display = ":" + f.readline().strip()
                x_env = dict(self.run_.env, DISPLAY=display)
                x = lambda *argv: subprocess.run(argv, env=x_env, capture_output=True, text=True,
                                                 timeout=10).stdout
                self.run_.spawn(["openbox", "--config-file", config], env=x_env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                width, height = map(int, screen.split("x"))
                wait_until(lambda: f"= 0, 24, {width}, {height - 24}" in x("xprop", "-root", "_NET_WORKAREA"),
                           10, what="openbox's work area")
                program = self.run_.start_program(automation=False, env={"DISPLAY": display, **env})

                def window_box():
                    info = x("xwininfo", "-name", "Orvi Zovezoda")
                    if "IsViewable" not in info:
                        return None
                    return tuple(int(re.search(rf"{k}:\s+(-?\d+)", info).group(1)) for k in
                                 ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

                try:
                    wait_until(lambda: window_box() == box, 30, what=f"the window at {box}")
                except AssertionError:
                    self.assertEqual(window_box(), box)
                wid = re.search(r"Window id: (0x[0-9a-f]+)", x("xwininfo", "-name", "Orvi Zovezoda")).group(1)
                self.assertIn(f"program specified minimum size: {minimum}", x("xprop", "-id", wid, "WM_NORMAL_HINTS"))
                program.terminate()
                program.wait(10 * PATIENCE)

    def test_start_dragging_moves_the_window_with_the_pointer(self):
        d = self.start()
        info = self.run_.window_info()
        x, y = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])
        xdo = lambda *a: subprocess.run(["xdotool", *map(str, a)], check=True, timeout=10)
        xdo("mousemove", x + 300, y + 15)
        xdo("mousedown", 1)
        self.assertEqual(d.invoke("plugin:window|start_dragging"), ("ok", None))
        for step in range(1, 11):
            xdo("mousemove", x + 300 + 12 * step, y + 15 + 8 * step)
            time.sleep(0.03)
        xdo("mouseup", 1)
        def offset():
            i = self.run_.window_info()
            dx, dy = int(i["Absolute upper-left X"]) - x, int(i["Absolute upper-left Y"]) - y
            return (dx, dy) if (dx, dy) != (0, 0) else None

        wait_until(lambda: offset() == (120, 80), 5, what="the window to follow the pointer")
        moved = offset()
        self.assertEqual(moved, (120, 80))

    def test_resizing_reaches_the_page_as_window_resized(self):
        d = self.start()
        d.execute_async(
            "const done = arguments[0]; window.__sizes = [];"
            "window.__ORVI__.listen('window:resized', e => window.__sizes.push(e.payload)).then(() => done(1));")
        d.set_rect(width=1100, height=700)
        sizes = wait_until(lambda: d.execute("return window.__sizes"), 5, what="a resized event")
        self.assertEqual(sizes[-1], {"width": 1100, "height": 700})

    def test_page_served_from_the_embedded_assets_only(self):
        d = self.start()
        self.assertEqual(d.execute("return location.href"), "orvi://localhost/index.html")
        self.assertEqual(d.execute("return document.title"), "Orvi Zovezoda")
        got = d.execute_async(
            "const done = arguments[0];"
            "Promise.all(['/index.html', '/nope.js', '/orvi-mark.png'].map(p => fetch(p).then("
            "  r => [r.status, r.headers.get('content-type')])))"
            ".then(done, e => done(String(e)));")
        self.assertEqual(got, [[200, "text/html"], [404, "text/plain"], [200, "image/png"]])

    def test_local_storage_survives_a_restart(self):
        d = self.start()
        d.execute("localStorage.setItem('orvi.e2e', 'kept')")
        d.fire("quit_app")
        self.assertEqual(self.run_.program.wait(15 * PATIENCE), 0)
        d.close()
        d = self.start()
        self.assertEqual(d.execute("return localStorage.getItem('orvi.e2e')"), "kept")


class RenderPaths(unittest.TestCase):
    """The render mode the window finds or is told, as the page and the screen show it."""

    LOOK = """
        if (!document.querySelector('[data-testid=app-ready] [data-run-state]')) return {ready: false};
        const s = getComputedStyle(document.querySelector('.app-surface'));
        return {bridge: window.__ORVI__.render, page: document.documentElement.dataset.render,
                blur: [s.webkitBackdropFilter, s.backdropFilter].find(v => v && v !== 'none') || 'none', radius: s.borderTopLeftRadius,
                ready: !!document.querySelector('[data-testid=app-ready]')};"""
    # The subtitle under "Dashboard" is rewritten twenty times and put back: each rewrite
    # repaints its box, and afterwards the screen must be as it was. Answers the box's top and
    # bottom in window pixels.
    REPAINT = """
        const done = arguments[0];
        const p = document.querySelector('main h1').nextElementSibling;
        const text = p.textContent;
        const box = p.getBoundingClientRect();
        let n = 0;
        const t = setInterval(() => {
          p.textContent = n % 2 ? text : text.toUpperCase();
          if (++n === 20) { clearInterval(t); p.textContent = text;
            requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(
              () => done([box.top, box.bottom].map(v => Math.round(v * devicePixelRatio))), 300))); }
        }, 60);"""
    # Rows around the repainted box that a re-blend would reach (the whole width: a repaint
    # may take in more than the box); what changes elsewhere is no trace of these repaints.
    REPAINT_MARGIN = 32

    def open_window(self, env):
        run = Run()
        self.addCleanup(run.stop)
        run.start_bus(with_tray_host=False)
        run.start_program(env=env)
        d = run.webdriver()
        wait_until(lambda: d.execute(self.LOOK)["ready"], 20, what="the Dashboard")
        return run, d

    def window_picture(self, run):
        info = run.window_info()
        x, y = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])
        return grab(x, y, int(info["Width"]), int(info["Height"]))

    def steady_picture(self, run):
        """The window's pixels once the white "Dashboard" heading is on the screen and two grabs
        a moment apart agree (the entrance motion is over)."""
        last = [None]

        def heading_shown(picture):
            return any(min(picture.pixel(x, y)) >= 230 for y in range(75, 100) for x in range(257, 400))

        def steady():
            now = self.window_picture(run)
            same = last[0] is not None and now.bgrx == last[0].bgrx and heading_shown(now)
            last[0] = now
            return same

        # Drawing the blurred look on a software driver takes seconds on a busy machine.
        wait_until(steady, 60, 0.4, "the window to stand still")
        return last[0]

    def test_software_gl_is_detected_and_the_variable_forces_either_path(self):
        driver = egl_driver_name()
        cases = [({"ORVI_RENDER": "gpu"}, "gpu"), ({"ORVI_RENDER": "software"}, "software"),
                 ({"LIBGL_ALWAYS_SOFTWARE": "1"}, "software")]
        if driver in ("llvmpipe", "softpipe", "swrast"):  # Xvfb's Mesa: the window must find it
            cases.insert(0, ({}, "software"))
        os.makedirs(ARTIFACTS, exist_ok=True)
        for env, mode in cases:
            with self.subTest(env=env, driver=driver):
                self.check_path(env, mode)

    def check_path(self, env, mode):
        run, d = self.open_window(env)
        try:
            look = d.execute(self.LOOK)
            self.assertEqual((look["bridge"], look["page"]), (mode, mode))
            depth = run.window_info()["Depth"]
            if mode == "software":
                self.assertEqual(look["blur"], "none")
                self.assertEqual(look["radius"], "0px")
                self.assertEqual(depth, "24")  # an opaque window: nothing to blend with
            else:
                self.assertIn("blur(40px)", look["blur"])
                self.assertEqual(look["radius"], "14px")
                self.assertEqual(depth, "32")
            # The first repaint may draw a few edge pixels unlike the first full paint; from
            # then on repaints must leave the screen as it was: a translucent pixel drawn
            # again over itself would grow more opaque each time.
            self.steady_picture(run)
            # Each picture is taken once two grabs agree, so a frame still being presented on a
            # busy machine is not mistaken for a trace.
            d.execute_async(self.REPAINT)
            before = self.steady_picture(run)
            for _ in range(3):
                top, bottom = d.execute_async(self.REPAINT)
            after = self.steady_picture(run)
            name = f"render-{mode}-dashboard" + ("-detected" if not env else "")
            with open(os.path.join(ARTIFACTS, name + ".png"), "wb") as f:
                f.write(after.png())
            # Only a page painted without compositing can blend a repaint over the last one; a
            # composited page is drawn afresh from its layers each frame (and on a software
            # driver two such frames may differ anywhere on the surface). The
            # compositor's edge smoothing may move a pixel by a level or two between frames;
            # blending again over itself moves it much further.
            if mode == "software":
                rows = range(top - self.REPAINT_MARGIN, bottom + self.REPAINT_MARGIN)
                changed = [(x, y, before.pixel(x, y), after.pixel(x, y))
                           for x, y in after.differing(before, tolerance=4) if y in rows]
                self.assertEqual(changed[:8], [], "repaints left a trace (translucent pixels blended again)")
            # Nothing shows the black screen behind the window, apart from the rounded
            # corners of the transparent one.
            inset = 0 if mode == "software" else 16
            black = [(x, y) for y in range(inset, after.height - inset)
                     for x in range(inset, after.width - inset) if max(after.pixel(x, y)) <= 3]
            self.assertEqual(black[:5], [])
        finally:
            run.stop()
            wait_until(lambda: not run.window_info(), 10, what="the window to go")


class Bridge(ShellTest):
    def test_round_trip_of_commands_and_app_queries(self):
        d = self.start()
        self.assertEqual(d.invoke("plugin:app|name"), ("ok", SETTINGS["productName"]))
        self.assertEqual(d.invoke("plugin:app|version"), ("ok", SETTINGS["version"]))
        self.assertEqual(d.invoke("plugin:app|identifier"), ("ok", IDENTIFIER))
        self.assertEqual(d.invoke("plugin:window|is_maximized"), ("ok", False))
        self.assertEqual(d.invoke("discord_is_connected"), ("ok", False))
        status, processes = d.invoke("get_processes")
        self.assertEqual(status, "ok")
        self.assertIsInstance(processes, list)
        self.assertEqual(d.invoke("Quit_app"), ("error", "Command Quit_app not found"))
        self.assertEqual(d.invoke("get_window_title", {"processName": None}),
                         ("error", "invalid args `processName` for command `get_window_title`: "
                                   "invalid type: null, expected a string"))

    def test_a_wrong_key_is_refused_and_nothing_runs(self):
        d = self.start()
        answer = d.execute_async(
            "const done = arguments[0];"
            "window.webkit.messageHandlers.orvi.postMessage({cmd: 'quit_app', args: {}, key: 'guess'})"
            ".then(done, e => done(String(e)));")
        # The handler's reply is the JSON text the injected script parses.
        self.assertEqual(answer, '{"ok":false,"error":"invoke refused: invalid key"}')
        self.assert_alive()
        self.assertEqual(d.invoke("plugin:app|name"), ("ok", "Orvi Zovezoda"))

    def test_refused_plugin_operations(self):
        d = self.start()
        for cmd, text in [("plugin:window|set_size", "window.set_size not allowed"),
                          ("plugin:window|maximize", "window.maximize not allowed"),
                          ("plugin:process|exit", "process.exit not allowed"),
                          ("plugin:shell|open", "shell.open not allowed")]:
            self.assertEqual(d.invoke(cmd, {"width": 10, "height": 10}), ("error", text))
        self.assertEqual(d.invoke("plugin:window|is_maximized"), ("ok", False))
        self.assert_alive()

    def test_window_operations_from_the_page(self):
        d = self.start()
        self.assertEqual(d.invoke("plugin:window|toggle_maximize"), ("ok", None))
        wait_until(lambda: d.invoke("plugin:window|is_maximized") == ("ok", True), 5, what="maximised")
        self.assertEqual(d.invoke("plugin:window|toggle_maximize"), ("ok", None))
        wait_until(lambda: d.invoke("plugin:window|is_maximized") == ("ok", False), 5, what="restored")
        self.assertEqual(d.invoke("plugin:window|minimize"), ("ok", None))
        wait_until(lambda: d.invoke("plugin:window|is_minimized") == ("ok", True), 5, what="minimised")
        self.assertTrue(self.run_.window_info())  # minimised, not hidden away for good

    def test_discord_connect_reaches_the_fake_peer(self):
        log = os.path.join(self.run_.tmp, "frames.jsonl")
        peer = self.run_.spawn([FAKE_DISCORD, "--dir", self.run_.env["XDG_RUNTIME_DIR"], "--log", log],
                               stdout=subprocess.PIPE, text=True)
        self.assertEqual(peer.stdout.readline().strip(), "ready")
        d = self.start()
        self.assertEqual(d.invoke("discord_connect", {"appId": "123456789"}), ("ok", None))
        self.assertEqual(d.invoke("discord_is_connected"), ("ok", True))
        with open(log) as f:
            frames = [json.loads(line) for line in f]
        handshake = [f for f in frames if f.get("opcode") == 0]
        self.assertEqual(handshake[0]["json"]["client_id"], "123456789")


class CloseAndSecondStart(ShellTest):
    def test_closing_hides_and_the_page_lives_on(self):
        d = self.start()
        d.execute("window.__mark = 'still here'")
        self.assertEqual(d.invoke("plugin:window|close"), ("ok", None))
        wait_until(lambda: not self.run_.mapped(), 5, what="the window to hide")
        self.assert_alive()
        self.assertEqual(d.invoke("plugin:window|show"), ("ok", None))
        wait_until(self.run_.mapped, 5, what="the window to show")
        self.assertEqual(d.execute("return window.__mark"), "still here")
        # The window manager's close (Alt+F4) hides it too.
        subprocess.run(["xdotool", "windowactivate", "--sync", self.run_.window_info()["id"]], check=False,
                       timeout=10)
        subprocess.run(["xdotool", "key", "alt+F4"], check=True, timeout=10)
        wait_until(lambda: not self.run_.mapped(), 5, what="the window to hide after Alt+F4")
        self.assert_alive()

    def test_a_second_start_exits_0_and_brings_the_window_forward(self):
        d = self.start()
        d.invoke("plugin:window|hide")
        wait_until(lambda: not self.run_.mapped(), 5, what="the window to hide")
        first = self.run_.tray_name()
        code, err = self.run_.run_program(args=("--minimized", "extra"))
        self.assertEqual(code, 0, err)
        wait_until(self.run_.mapped, 5, what="the window to come back")
        # The later start showed no tray icon of its own: a registration made after it has
        # ended reaches the watcher behind any it made.
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.StatusNotifierWatcher",
                        "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher.RegisterStatusNotifierItem",
                        "string:e2e.marker"], env=self.run_.env, check=True, capture_output=True, timeout=15)
        self.run_.watcher.wait_for("^registered e2e.marker$")
        self.assertEqual([line for line in self.run_.watcher.drain() if line.startswith("registered")],
                         [f"registered {first}", "registered e2e.marker"])
        self.assertEqual(d.invoke("plugin:window|is_visible"), ("ok", True))
        # From minimised too: the hand-over restores it.
        d.invoke("plugin:window|minimize")
        wait_until(lambda: d.invoke("plugin:window|is_minimized") == ("ok", True), 5, what="minimised")
        self.assertEqual(self.run_.run_program(env={"PWD": "/"})[0], 0)
        wait_until(lambda: d.invoke("plugin:window|is_minimized") == ("ok", False), 5, what="restored")
        self.assert_alive()


    def test_the_place_and_size_the_user_gave_survive_hiding_and_showing(self):
        d = self.start()
        name = self.run_.tray_name()
        wid = self.run_.window_info()["id"]
        # As the window manager does for the user's drag; centring would put it at (410, 190).
        subprocess.run(["xdotool", "windowsize", wid, "1100", "700"], check=True, timeout=10)
        subprocess.run(["xdotool", "windowmove", wid, "40", "60"], check=True, timeout=10)
        kept = (40, 60, 1100, 700)
        wait_until(lambda: self.run_.geometry() == kept, 5, what="the move and resize")
        shows = [("tray click", lambda: self.run_.sni("call", name, "Activate")),
                 ("the tray's Open", lambda: self.run_.sni("click", name, "Open Orvi Zovezoda")),
                 ("a second start", lambda: self.assertEqual(self.run_.run_program()[0], 0)),
                 ("the page", lambda: d.invoke("plugin:window|show"))]
        for what, show in shows:
            with self.subTest(what):
                d.invoke("plugin:window|hide")
                wait_until(lambda: not self.run_.mapped(), 5, what="the window to hide")
                show()
                wait_until(self.run_.mapped, 5, what="the window to show")
                wait_until(lambda: self.run_.geometry() == kept, 5,
                           what=f"the kept geometry after {what}, not {self.run_.geometry()}")

    def test_a_second_start_completes_its_launch_feedback(self):
        d = self.start()
        for hidden in (True, False):
            with self.subTest(hidden=hidden):
                if hidden:
                    d.invoke("plugin:window|hide")
                    wait_until(lambda: not self.run_.mapped(), 5, what="the window to hide")
                launch = f"orvi-e2e-launch-{int(hidden)}"
                messages = StartupMessages()
                self.addCleanup(messages.close)
                code, err = self.run_.run_program(env={"DESKTOP_STARTUP_ID": launch})
                self.assertEqual(code, 0, err)
                wait_until(self.run_.mapped, 5, what="the window to show")
                # The desktop's launch feedback ends with the sequence's remove message.
                wait_until(lambda: f'remove: ID="{launch}"' in messages.read(), 10,
                           what=f"the remove message of {launch}, among {messages.messages}")

    def test_a_restarted_program_is_still_the_single_instance(self):
        d = self.start()
        sock = os.path.join(self.run_.env["XDG_RUNTIME_DIR"], IDENTIFIER, "instance.sock")
        before = (os.stat(sock).st_ino, os.stat(sock).st_mtime_ns)
        d.fire("plugin:process|restart")

        def rebound():
            try:
                st = os.stat(sock)
                return (st.st_ino, st.st_mtime_ns) != before
            except FileNotFoundError:
                return False

        wait_until(rebound, 20, what="the re-executed program to take the socket again")
        self.assertIsNone(self.run_.program.poll())  # the same process, a new image
        wait_until(self.run_.mapped, 20, what="the window of the new image")
        code, err = self.run_.run_program()
        self.assertEqual(code, 0, err)


class Tray(ShellTest):
    def test_item_and_menu_as_the_host_sees_them(self):
        self.start()
        item = json.loads(self.run_.sni("describe", self.run_.tray_name()))
        self.assertEqual(item["Id"], "main-tray")
        self.assertEqual(item["ToolTip"], "Orvi Zovezoda")
        self.assertFalse(item["ItemIsMenu"])  # a left click does not open the menu
        # The configured 32 px icon first, then the other sizes a panel may want; no icon name,
        # since no icon theme here has ours (a host would show a missing icon for it).
        pixmaps = [(p["width"], p["height"], p["bytes"], p["centreAlpha"]) for p in item["IconPixmap"]]
        self.assertEqual(pixmaps, [(n, n, n * n * 4, 255) for n in (32, 16, 24, 48, 64)])
        self.assertEqual(item["IconName"], "")
        menu = [(e["type"], e["label"], e["enabled"], "shortcut" in e) for e in item["menu"]]
        self.assertEqual(menu, [
            ("standard", "Open Orvi Zovezoda", True, False),
            ("separator", "", True, False),
            ("standard", "Pause RPC", True, False),
            ("standard", "Resume RPC", True, False),
            ("standard", "Switch Profile", True, False),
            ("separator", "", True, False),
            ("standard", "Exit", True, False),
        ])

    def test_left_click_shows_the_window_and_right_click_does_not(self):
        d = self.start()
        name = self.run_.tray_name()
        d.invoke("plugin:window|hide")
        wait_until(lambda: not self.run_.mapped(), 5, what="the window to hide")
        self.run_.sni("call", name, "ContextMenu")
        # Answered on the main loop after the call's handler has run: a show it made is seen.
        self.assertEqual(d.invoke("plugin:window|is_visible"), ("ok", False))
        self.assertFalse(self.run_.mapped())
        self.run_.sni("call", name, "Activate")
        wait_until(self.run_.mapped, 5, what="the window to show")

    def test_menu_events_reach_the_page_with_payload_null(self):
        d = self.start()
        name = self.run_.tray_name()
        d.execute_async(
            "const done = arguments[0]; window.__got = [];"
            "const keep = e => window.__got.push([e.event, e.payload]);"
            "Promise.all(['tray:pause', 'tray:resume', 'tray:switch-profile']"
            "  .map(n => window.__ORVI__.listen(n, keep))).then(() => done(1));")
        self.run_.sni("click", name, "Pause RPC")
        self.run_.sni("click", name, "Resume RPC")
        wait_until(lambda: len(d.execute("return window.__got")) == 2, 5, what="two events")
        d.invoke("plugin:window|hide")
        wait_until(lambda: not self.run_.mapped(), 5, what="the window to hide")
        self.run_.sni("click", name, "Switch Profile")
        wait_until(lambda: len(d.execute("return window.__got")) == 3, 5, what="the switch event")
        self.assertTrue(self.run_.mapped())  # shown before the event
        self.assertEqual(d.execute("return window.__got"),
                         [["tray:pause", None], ["tray:resume", None], ["tray:switch-profile", None]])

    def test_open_shows_and_exit_ends_with_code_0(self):
        d = self.start()
        name = self.run_.tray_name()
        d.invoke("plugin:window|hide")
        wait_until(lambda: not self.run_.mapped(), 5, what="the window to hide")
        self.run_.sni("click", name, "Open Orvi Zovezoda")
        wait_until(self.run_.mapped, 5, what="the window to show")
        self.run_.sni("click", name, "Exit")
        self.assertEqual(self.run_.program.wait(10 * PATIENCE), 0)


class TrayOnAnInstalledDesktop(unittest.TestCase):
    """The session bus at its standard place with no address variable, and the icon in the
    user's icon theme, as a package installs it."""

    def test_registers_on_the_standard_bus_and_names_the_theme_icon(self):
        run = Run()
        self.addCleanup(run.stop)
        run.start_bus(standard_address=True)
        theme = os.path.join(run.env["XDG_DATA_HOME"], "icons", "hicolor", "48x48", "apps")
        os.makedirs(theme)
        shutil.copy(os.path.join(ROOT, "config", "icons", "hicolor", "48x48.png"),
                    os.path.join(theme, IDENTIFIER + ".png"))
        run.start_program(automation=False)
        self.assertNotIn("DBUS_SESSION_BUS_ADDRESS", run.env)
        item = json.loads(run.sni("describe", run.tray_name()))
        self.assertEqual(item["IconName"], IDENTIFIER)
        self.assertNotIn("No tray host", run.stderr())


class WithoutTrayHost(ShellTest):
    tray = False

    def test_runs_without_a_tray_and_says_so_once(self):
        d = self.start()
        self.assertEqual(d.invoke("plugin:app|name"), ("ok", "Orvi Zovezoda"))
        wait_until(lambda: "tray" in self.run_.stderr(), 10, what="the no-host line")
        self.assertEqual([line for line in self.run_.stderr().splitlines() if "tray" in line],
                         ["No tray host on the session bus: closing the window minimises it."])


class ExitCodes(ShellTest):
    tray = False

    def test_quit_app_ends_with_code_0(self):
        d = self.start()
        d.fire("quit_app")
        self.assertEqual(self.run_.program.wait(10 * PATIENCE), 0)

    def test_start_up_failures_end_with_101_and_their_text(self):
        code, err = self.run_.run_program(env={"XDG_RUNTIME_DIR": "/nonexistent/run"})
        self.assertEqual(code, 101)
        self.assertIn(f"error while running Orvi Zovezoda: cannot create /nonexistent/run/{IDENTIFIER}: "
                      "No such file or directory", err)
        # Without a display the text names the ones GTK tried.
        runtime = self.run_.env["XDG_RUNTIME_DIR"]
        kept = dict(self.run_.env)
        for unset, env, tried in [
            (("DISPLAY",), {"WAYLAND_DISPLAY": "wayland-9"},
             f"tried the Wayland display {runtime}/wayland-9; DISPLAY is not set"),
            (("DISPLAY", "WAYLAND_DISPLAY"), {}, f"tried the Wayland display {runtime}/wayland-0; DISPLAY is not set"),
            (("WAYLAND_DISPLAY",), {"DISPLAY": ":4711"},
             f"tried the Wayland display {runtime}/wayland-0 and the X display :4711"),
        ]:
            with self.subTest(tried=tried):
                self.run_.env = {k: v for k, v in kept.items() if k not in (*unset, "GDK_BACKEND", "WAYLAND_SOCKET")}
                code, err = self.run_.run_program(env=env)
                self.run_.env = kept
                self.assertEqual(code, 101)
                self.assertIn(f"error while running Orvi Zovezoda: cannot open the display: {tried}\n", err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
