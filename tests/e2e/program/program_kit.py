"""What the whole-program tests add to the shell harness: the fake Discord peer with its
frame log, the page as a user reaches it (sidebar, buttons, labelled fields) over WebDriver,
and one test base class that starts the program in a fresh private world."""
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shell"))
from harness import BUILD, FAKE_DISCORD, PATIENCE, ROOT, Run, process_tree, running, wait_until  # noqa: E402  (the shell suite's harness)

X11_WINDOW = os.path.join(BUILD, "tests", "fixtures", "x11_window", "orvi_window_fixture")

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
with open(os.path.join(ROOT, "config", "settings.json")) as _settings:
    SETTINGS = json.load(_settings)
# The id the program was built with: the same override the build reads.
DISCORD_APP_ID = os.environ.get("ORVI_DISCORD_APP_ID") or SETTINGS["discordAppId"]
ARTIFACTS = os.path.join(ROOT, "build", "artifacts", "program")
KEY_CONTROL, KEY_BACKSPACE = "\ue009", "\ue003"


class FakePeer:
    """The fake Discord client on discord-ipc-N in the program's runtime folder."""

    def __init__(self, run, *args, n=0):
        self.run = run
        self.log = os.path.join(run.tmp, f"discord-{len(run.children)}.jsonl")
        self.proc = run.spawn([FAKE_DISCORD, "--dir", run.env["XDG_RUNTIME_DIR"], "--n", str(n),
                               "--log", self.log, *args], stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().strip()
        if line != "ready":
            raise AssertionError(f"fake Discord peer did not start: {line!r}")

    def events(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [json.loads(line) for line in f if line.strip()]

    def frames(self):
        return [e for e in self.events() if "opcode" in e]

    def activities(self):
        """The `activity` of every SET_ACTIVITY frame, in order (None for a clear)."""
        return [f["json"]["args"]["activity"] for f in self.frames()
                if f["opcode"] == 1 and f["json"].get("cmd") == "SET_ACTIVITY"]

    def wait_frames(self, count, timeout=10.0):
        return wait_until(lambda: len(self.frames()) >= count and self.frames(), timeout,
                          what=f"{count} frames at the fake Discord peer")

    def quit(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(5)


class Page:
    """The program's page as a user reaches it: through what it shows."""

    def __init__(self, driver):
        self.d = driver

    # Elements -----------------------------------------------------------------------
    def find_all(self, xpath):
        found = self.d.request("POST", self.d.sid + "/elements", {"using": "xpath", "value": xpath})
        return [e[ELEMENT] for e in found]

    def find(self, xpath, timeout=10.0):
        def shown():
            for el in self.find_all(xpath):
                if self.d.request("GET", f"{self.d.sid}/element/{el}/displayed"):
                    return el
            return None
        return wait_until(shown, timeout, what=f"an element {xpath}")

    def click(self, xpath, timeout=10.0):
        # A page that is still fading in can hide its element from the pointer for a moment.
        deadline = time.monotonic() + timeout * PATIENCE
        while True:
            el = self.find(xpath, timeout)
            try:
                self.d.request("POST", f"{self.d.sid}/element/{el}/click", {})
                return el
            except AssertionError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.2)

    def hover(self, xpath):
        """Moves the pointer over an element, as a user's mouse does."""
        el = self.find(xpath)
        self.d.request("POST", self.d.sid + "/actions", {"actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "duration": 0, "origin": {ELEMENT: el}, "x": 0, "y": 0}]}]})
        return el

    def type(self, el, text):
        self.d.request("POST", f"{self.d.sid}/element/{el}/value", {"text": text})

    def fill(self, xpath, text):
        """Replaces a field's text the way a user does: select all, then type over it (or
        delete it when the new text is empty)."""
        el = self.click(xpath)
        # WebKitWebDriver types nothing after the null key; a second Control releases it.
        self.type(el, KEY_CONTROL + "a" + KEY_CONTROL + (text or KEY_BACKSPACE))
        return el

    def value(self, xpath):
        return self.d.execute("return arguments[0].value", {ELEMENT: self.find(xpath)})

    def text(self, xpath=None):
        """The text content (as in the DOM, before any upper-casing style)."""
        if xpath is None:
            return self.d.execute("return document.body.textContent")
        return self.d.execute("return arguments[0].textContent", {ELEMENT: self.find(xpath)})

    def wait_text(self, text, timeout=10.0):
        return wait_until(lambda: text in self.text(), timeout, what=f"the text {text!r}")

    # The frame --------------------------------------------------------------------------
    def navigate(self, label):
        self.click(f"//aside//nav/button[normalize-space(.)='{label}']")
        wait_until(lambda: self.view() == label.lower(), 10, what=f"the {label} page")

    def view(self):
        """The page shown, once its entrance is over (one page at a time)."""
        return self.d.execute("const v = document.querySelectorAll('main [data-view]');"
                              "return v.length === 1 && getComputedStyle(v[0]).opacity === '1'"
                              " ? v[0].dataset.view : null")

    def settle(self, timeout=5.0):
        """Waits until no finite animation runs (entrances, fades; the run-state pulse goes on)."""
        wait_until(lambda: self.d.execute(
            "return document.getAnimations().every(a => a.playState !== 'running' ||"
            " a.effect.getComputedTiming().iterations === Infinity)"), timeout, what="the animations to end")
        # The answer carries no frame time: WebKit's driver once failed to read one back.
        self.d.execute_async("const done = arguments[0];"
                             " requestAnimationFrame(() => requestAnimationFrame(() => done(null)))")

    def heading(self):
        return self.d.execute("const h = document.querySelector('main [data-view] h1');"
                              "return h ? h.textContent : null") if self.view() else None

    def run_state(self):
        return self.text("//*[@data-testid='run-state']")

    def wait_run_state(self, word, timeout=10.0):
        return wait_until(lambda: self.run_state() == word, timeout, what=f"the run state {word}")

    def button(self, label):
        return f"//button[normalize-space(.)={xpath_text(label)}]"

    def press(self, label, timeout=10.0):
        return self.click(self.button(label), timeout)

    def field(self, label):
        """The input a form label names."""
        return f"//input[@id=//label[normalize-space(.)={xpath_text(label)}]/@for]"

    def new_profile(self, name, details=""):
        """Profiles, "New profile", then the Editor's fields: the profile is the edited one."""
        self.navigate("Profiles")
        self.press("New profile")
        wait_until(lambda: self.view() == "editor", 10, what="the Editor")
        self.fill(self.field("Profile name"), name)
        if details:
            self.fill(self.field("Details (first line)"), details)
        wait_until(lambda: self.value(self.field("Profile name")) == name, 5, what="the name")

    def choose(self, list_label, option):
        """Picks an option of a labelled list box (a native select)."""
        label = xpath_text(list_label)
        select = f"//select[@aria-label={label} or @id=//label[normalize-space(.)={label}]/@for]"
        # A list may fill its entries only once it has the focus, as a user's press gives it.
        self.d.execute("arguments[0].focus()", {ELEMENT: self.find(select)})
        self.click(f"{select}/option[normalize-space(.)={xpath_text(option)}]")

    def switch(self, label):
        return f"//button[@role='switch'][@aria-label={xpath_text(label)}]"

    def is_on(self, label):
        return self.d.execute("return arguments[0].getAttribute('aria-checked')",
                              {ELEMENT: self.find(self.switch(label))}) == "true"

    def card(self, name):
        """The card of one profile on the Profiles page."""
        return f"//*[@data-profile-id][.//span[normalize-space(.)={xpath_text(name)}]]"

    def stored_text(self, key):
        return self.d.execute("return localStorage.getItem(arguments[0])", key)

    def storage(self, key):
        text = self.stored_text(key)
        return json.loads(text) if text else None


def xpath_text(text):
    if "'" not in text:
        return f"'{text}'"
    return "concat(" + ", \"'\", ".join(f"'{p}'" for p in text.split("'")) + ")"


class ProgramTest(unittest.TestCase):
    """Each test: fresh HOME and XDG folders, a private bus with the stand-in tray host, the
    program with automation on, and a WebDriver session in its window."""

    tray = True
    tray_host_registered = True

    def setUp(self):
        self.world = Run()
        self.addCleanup(self.world.stop)
        self.world.start_bus(with_tray_host=self.tray, host_registered=self.tray_host_registered)

    def start(self, env=None, launcher=()):
        if self.world.program is None:
            self.addCleanup(self.report_program)
        self.world.start_program(env=env, launcher=launcher)
        self.driver = self.world.webdriver()
        self.page = Page(self.driver)
        wait_until(lambda: self.page.heading(), 20, what="the first page")
        return self.page

    def report_program(self):
        """The program's standard error, shown when the test did not pass."""
        result = getattr(getattr(self, "_outcome", None), "result", None)
        failed = result and any(t is self for t, _ in result.failures + result.errors)
        if failed and os.path.exists(self.world.stderr_path):
            sys.stderr.write(f"--- program stderr of {self.id()}:\n{self.world.stderr()}\n")

    def peer(self, *args, **kw):
        return FakePeer(self.world, *args, **kw)

    def quit_program(self):
        """Quits as the tray's Exit does and waits for the web view's own processes too: they
        close its storage after the program has gone, and the next start or a change to the
        data folder must not race them."""
        helpers = process_tree(self.world.program.pid)
        self.driver.fire("quit_app")
        code = self.world.program.wait(15 * PATIENCE)
        self.driver.close()
        wait_until(lambda: not any(map(running, helpers)), 15, what="the web view's processes to end")
        return code

    def restart(self, env=None):
        self.assertEqual(self.quit_program(), 0)
        return self.start(env)

    def program_named(self, name, *windows):
        """Runs a copy of a binary under a process name of our choosing: with WINDOWS, the
        window fixture (a line on its standard input retitles the first window), else sleep."""
        binary = os.path.join(self.world.tmp, name)
        shutil.copy(X11_WINDOW if windows else "/bin/sleep", binary)
        proc = self.world.spawn([binary, *(windows or ("600",))], stdin=-1, stdout=-1, text=True)
        if windows:
            self.fixture_ready(proc)
        return proc

    def retitle(self, proc, title):
        proc.stdin.write(title + "\n")
        proc.stdin.flush()
        self.fixture_ready(proc)

    def fixture_ready(self, proc, timeout=10.0):
        """The window fixture's next "ready", waited for no longer than the timeout."""
        if not select.select([proc.stdout], [], [], timeout * PATIENCE)[0]:
            self.fail("the window fixture did not answer")
        self.assertEqual(proc.stdout.readline().strip(), "ready")

    def assert_alive(self):
        self.assertIsNone(self.world.program.poll(), "the program ended")

    def screenshot(self, name):
        """Saves the window's picture (the web view as the compositor shows it) as NAME.png."""
        os.makedirs(ARTIFACTS, exist_ok=True)
        png = self.driver.picture()
        with open(os.path.join(ARTIFACTS, name + ".png"), "wb") as f:
            f.write(png)
        return png
