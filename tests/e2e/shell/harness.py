"""Runs the real program for one test: private folders, a private session bus with the
stand-in tray host, the program itself (with WebKit automation when asked) and a
WebKitWebDriver session attached to it. Standard library only."""
import base64
import json
import os
import queue
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

ROOT = os.environ.get("ORVI_ROOT") or os.path.abspath(os.path.join(os.path.dirname(__file__), "../../.."))
BUILD = os.environ.get("ORVI_E2E_BUILD") or os.path.join(ROOT, "build", "test")
PROGRAM = os.path.join(BUILD, "orvi-zovezoda")
SNI_HOST = os.path.join(BUILD, "tests", "native", "shell", "sni_host")
FAKE_DISCORD = os.path.join(BUILD, "tests", "fixtures", "fake_discord", "fake_discord")
ARTIFACTS = os.path.join(ROOT, "build", "artifacts", "shell-e2e")
with open(os.path.join(ROOT, "config", "settings.json")) as _settings:
    SETTINGS = json.load(_settings)
IDENTIFIER = SETTINGS["identifier"]
TITLE = SETTINGS["productName"]  # the window's title


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# Every bound below is against a hang, never a speed goal: a machine busy with builds beside
# the suite starts a web view many times slower, so each bound is stretched by this factor.
PATIENCE = float(os.environ.get("ORVI_E2E_PATIENCE", "4"))


def _stat(pid):
    """(parent, state, start time) of a process, or None when it is not there."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[1]), fields[0], int(fields[19])
    except (OSError, IndexError, ValueError):
        return None


def process_tree(pid):
    """Every process below `pid`, as (pid, start time): a pid taken again later is not it."""
    stats = {int(e): _stat(e) for e in os.listdir("/proc") if e.isdigit()}
    found, todo = [], [pid]
    while todo:
        parent = todo.pop()
        for p, st in stats.items():
            if st and st[0] == parent:
                found.append((p, st[2]))
                todo.append(p)
    return found


def running(entry):
    """Whether a process of process_tree() is still there and not a zombie waiting to be reaped."""
    st = _stat(entry[0])
    return st is not None and st[2] == entry[1] and st[1] != "Z"


def wait_until(check, timeout=10.0, step=0.05, what="condition"):
    deadline = time.monotonic() + timeout * PATIENCE
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(step)


class Lines:
    """Collects a child's output lines on a thread so tests can wait for one."""

    def __init__(self, stream):
        self.queue = queue.Queue()
        self.seen = []
        threading.Thread(target=self._pump, args=(stream,), daemon=True).start()

    def _pump(self, stream):
        for line in iter(stream.readline, ""):
            self.queue.put(line.rstrip("\n"))

    def drain(self):
        """Every line seen so far, waiting for none."""
        while True:
            try:
                self.seen.append(self.queue.get_nowait())
            except queue.Empty:
                return list(self.seen)

    def wait_for(self, pattern, timeout=10.0):
        deadline = time.monotonic() + timeout * PATIENCE
        for line in self.seen:
            if re.search(pattern, line):
                return line
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no line matching {pattern!r}; seen {self.seen}")
            try:
                line = self.queue.get(timeout=left)
            except queue.Empty:
                continue
            self.seen.append(line)
            if re.search(pattern, line):
                return line


class WebDriver:
    """The few W3C WebDriver calls the tests need, over urllib."""

    def __init__(self, port):
        self.base = f"http://127.0.0.1:{port}"
        self.session = None

    def request(self, method, path, body=None, timeout=40):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout * PATIENCE) as r:
                return json.load(r)["value"]
        except urllib.error.HTTPError as e:
            raise AssertionError(f"WebDriver {method} {path}: {e.read().decode(errors='replace')}")

    def start(self):
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {}}}}
        self.session = self.request("POST", "/session", caps)["sessionId"]
        self.sid = f"/session/{self.session}"

    def execute(self, script, *args):
        return self.request("POST", self.sid + "/execute/sync", {"script": script, "args": list(args)})

    # WebKitWebDriver 2.50 (Debian's 2.50.6) now and then answers an async script with "unknown
    # error: Could not parse script result": the JSON reader of the driver could not read the
    # result the browser handed back, even where the script only ever passes null on. A driver
    # fault, not the page's: the script runs again, at most twice; one that fails each time
    # (such as one that rejects with a bare string) still fails.
    UNREADABLE_RESULT = "Could not parse script result"

    def execute_async(self, script, *args):
        for attempt in range(3):
            try:
                return self.request("POST", self.sid + "/execute/async", {"script": script, "args": list(args)})
            except AssertionError as e:
                if self.UNREADABLE_RESULT not in str(e) or attempt == 2:
                    raise
                sys.stderr.write(f"{e} (the script runs again)\n")

    def invoke(self, cmd, args=None):
        """Calls the bridge from the page: ("ok", value) or ("error", text)."""
        return tuple(self.execute_async(
            "const [cmd, args, done] = arguments;"
            "window.__ORVI__.invoke(cmd, args).then(v => done(['ok', v]), e => done(['error', e]));",
            cmd, args if args is not None else {}))

    def fire(self, cmd, args=None):
        """Invokes without waiting for the answer (for commands that end the program)."""
        return self.execute("const [cmd, args] = arguments;"
                            "setTimeout(() => window.__ORVI__.invoke(cmd, args).catch(() => {}), 200);"
                            "return true;", cmd, args if args is not None else {})

    def rect(self):
        return self.request("GET", self.sid + "/window/rect")

    def set_rect(self, **rect):
        return self.request("POST", self.sid + "/window/rect", rect)

    # WebKit takes the picture at the page's next presentation, and a still page (nothing
    # animates while the window is unfocused) may never present again: one invisible pixel
    # keeps changing until the picture has come.
    NUDGE = """
        const n = document.createElement('div');
        n.id = 'e2e-repaint-nudge';
        n.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647';
        document.body.appendChild(n);
        let i = 0;
        (function tick() {
          if (!n.isConnected) return;
          n.style.background = ++i % 2 ? 'rgba(0,0,0,0.004)' : 'rgba(0,0,0,0.008)';
          setTimeout(tick, 50);
        })();"""

    def picture(self):
        """The web view's picture as PNG bytes."""
        self.execute(self.NUDGE)
        try:
            return base64.b64decode(self.request("GET", self.sid + "/screenshot"))
        finally:
            self.execute("document.getElementById('e2e-repaint-nudge')?.remove()")

    def screenshot(self, name):
        os.makedirs(ARTIFACTS, exist_ok=True)
        png = self.picture()
        with open(os.path.join(ARTIFACTS, name + ".png"), "wb") as f:
            f.write(png)
        return png

    def close(self):
        if self.session:
            try:
                self.request("DELETE", self.sid, timeout=10)
            except Exception:
                pass
            self.session = None


class Run:
    """One test's world. Call start_program() (and webdriver()) as needed; stop() ends all."""

    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="orvi-e2e-")
        self.children = []
        self.env = dict(os.environ)
        for name in ("XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "HOME"):
            path = os.path.join(self.tmp, name.lower())
            os.makedirs(path, mode=0o700)
            self.env[name] = path
        # The render mode is each test's own choice, not the caller's.
        for name in ("ORVI_WEBVIEW_AUTOMATION", "WEBKIT_INSPECTOR_SERVER", "ORVI_RENDER", "LIBGL_ALWAYS_SOFTWARE",
                     "DESKTOP_STARTUP_ID"):
            self.env.pop(name, None)
        self.program = None
        self.driver = None
        self.watcher = None
        self.stderr_path = os.path.join(self.tmp, "program.stderr")
        self.files = []

    def log_file(self, path):
        """A file a child writes to, closed when the run stops."""
        f = open(path, "w")
        self.files.append(f)
        return f

    def spawn(self, argv, env=None, **kw):
        p = subprocess.Popen(argv, env=env or self.env, **kw)
        self.children.append(p)
        return p

    def start_bus(self, with_tray_host=True, host_registered=True, standard_address=False):
        """A private session bus; with_tray_host adds the stand-in watcher, which says that a
        tray host is registered unless host_registered is false (then tray_host() changes it).
        standard_address: the bus listens at $XDG_RUNTIME_DIR/bus and, once the watcher is
        on it, DBUS_SESSION_BUS_ADDRESS is taken out of the environment."""
        config = os.path.join(self.tmp, "bus.conf")
        listen = os.path.join(self.env["XDG_RUNTIME_DIR"], "bus") if standard_address else f"{self.tmp}/bus"
        with open(config, "w") as f:
            f.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:path={listen}</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>""")
        bus = self.spawn(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        if with_tray_host:
            args = [] if host_registered else ["--no-host"]
            w = self.spawn([SNI_HOST, "watcher", *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                           text=True)
            self.watcher_proc = w
            self.watcher = Lines(w.stdout)
            self.watcher.wait_for("^ready$")
        if standard_address:
            del self.env["DBUS_SESSION_BUS_ADDRESS"]

    def start_program(self, automation=True, env=None, args=(), launcher=()):
        """`launcher`: a command line the program is started through (it must exec it)."""
        e = dict(self.env)
        if automation:
            self.inspector = free_port()
            e["ORVI_WEBVIEW_AUTOMATION"] = "1"
            e["WEBKIT_INSPECTOR_SERVER"] = f"127.0.0.1:{self.inspector}"
        e.update(env or {})
        self.program = self.spawn([*launcher, PROGRAM, *args], env=e, stderr=self.log_file(self.stderr_path))
        return self.program

    def run_program(self, env=None, args=(), timeout=20):
        """Runs another start to its end: (exit code, standard error)."""
        e = dict(self.env)
        e.update(env or {})
        r = subprocess.run([PROGRAM, *args], env=e, capture_output=True, text=True, timeout=timeout * PATIENCE)
        return r.returncode, r.stderr

    def webdriver(self):
        port = free_port()
        self.spawn(["WebKitWebDriver", f"--port={port}", f"--target=127.0.0.1:{self.inspector}"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        d = WebDriver(port)

        def ready():
            try:
                urllib.request.urlopen(d.base + "/status", timeout=2)
                return True
            except Exception:
                return False

        wait_until(ready, 20, what="WebKitWebDriver")
        wait_until(lambda: self.window_info(), 20, what="window main")
        d.start()
        self.driver = d
        wait_until(lambda: d.execute("return document.readyState === 'complete' && !!window.__ORVI__"), 20,
                   what="the page")
        return d

    def tray_host(self, present):
        """Registers a tray host with the stand-in watcher, or takes it away."""
        word = "host" if present else "no-host"
        self.watcher_proc.stdin.write(word + "\n")
        self.watcher_proc.stdin.flush()
        self.watcher.wait_for(f"^{word}$")

    def wm_state(self):
        """The window's ICCCM state as the window manager set it: Normal, Iconic, Withdrawn."""
        info = self.window_info()
        if not info:
            return None
        r = subprocess.run(["xprop", "-id", info["id"], "WM_STATE"], capture_output=True, text=True, timeout=10)
        m = re.search(r"window state: (\w+)", r.stdout)
        return m.group(1) if m else "Withdrawn"

    def tray_name(self):
        line = self.watcher.wait_for(r"^registered ", 15)
        return line.split(" ", 1)[1]

    def sni(self, *args):
        r = subprocess.run([SNI_HOST, *args], env=self.env, capture_output=True, text=True, timeout=15)
        if r.returncode != 0:
            raise AssertionError(f"sni_host {args}: {r.stderr}")
        return r.stdout

    def geometry(self):
        """(x, y, width, height) of window main on the screen; None when it is not mapped."""
        info = self.window_info()
        if not info or info.get("Map State") != "IsViewable":
            return None
        return tuple(int(info[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def window_info(self):
        """xwininfo of window main, as a dict; None when there is none."""
        r = subprocess.run(["xwininfo", "-name", TITLE], capture_output=True, text=True, timeout=10)
        if r.returncode != 0:
            return None
        info = {}
        for line in r.stdout.splitlines():
            m = re.match(r"\s*([^:]+):\s*(.*)", line)
            if m:
                info[m.group(1).strip()] = m.group(2).strip()
        m = re.search(r"Window id: (0x[0-9a-f]+)", r.stdout)
        info["id"] = m.group(1) if m else None
        return info

    def mapped(self):
        info = self.window_info()
        return bool(info) and info.get("Map State") == "IsViewable"

    def xprop(self, *props):
        info = self.window_info()
        return subprocess.run(["xprop", "-id", info["id"], *props], capture_output=True, text=True,
                              timeout=10).stdout

    def stderr(self):
        with open(self.stderr_path) as f:
            return f.read()

    def stop(self):
        if self.driver:
            self.driver.close()
        for p in reversed(self.children):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        for p in self.children:
            for pipe in (p.stdin, p.stdout, p.stderr):
                if pipe:
                    pipe.close()
        for f in self.files:
            f.close()
        shutil.rmtree(self.tmp, ignore_errors=True)
