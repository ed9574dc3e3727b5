"""The pages that grow with the user's data, in the real window (inside a display, see
bench/scripts/big_lists.sh): a small world of 20 profiles and 5 process rules beside a big one
of 500 profiles and 200 process rules, each planted in local storage the way the stores write
it and measured in the same run, so each figure is a ratio to the small world's:
  - switching into the Profiles and the Automation page from the Dashboard, and out of them:
    from the click on the navigation to the frame after the new page is on the screen;
  - a key typed into the Profiles search box and into the first rule's process field: from the
    key's event to the frame after it (keys sent one at a time, each after the last's frame);
  - importing one profile file through the page's file input (30 in a row);
  - the web process's PSS at the Dashboard after start, and a minute after eight visits to the
    Profiles page that follow it, back at the Dashboard (the big world's figure also beside its
    own start).
Every timing is the page's own clock (median of the rounds)."""
import json
import os
import statistics
import sys
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "shell"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e", "program"))
from measure import descendants  # noqa: E402
from program_kit import Page  # noqa: E402
from harness import Run, process_tree, running, wait_until  # noqa: E402

ROUNDS = int(os.environ.get("ORVI_BENCH_ROUNDS", "3"))
# How long after leaving the big page its memory is read.
AFTER_SECONDS = int(os.environ.get("ORVI_BENCH_AFTER_SECONDS", "60"))
VISITS = 8
BACKSPACE = "\ue003"  # WebDriver's key
IMPORTS = 30
SMALL, BIG = (20, 5), (500, 200)

SWITCH = """
const [label, view, done] = arguments;
const button = [...document.querySelectorAll('aside nav button')].find(b => b.textContent.trim() === label);
const t0 = performance.now();
button.click();
const shown = () => {
  const v = document.querySelectorAll('main [data-view]');
  // The frame being drawn holds the page; the task after it runs once it is painted.
  if (v.length === 1 && v[0].dataset.view === view) setTimeout(() => done(performance.now() - t0), 0);
  else requestAnimationFrame(shown);
};
requestAnimationFrame(shown);
"""

WATCH_KEYS = """
window.__keyTimes = [];
document.addEventListener('keydown', () => {
  const t0 = performance.now();
  requestAnimationFrame(() => setTimeout(() => window.__keyTimes.push(performance.now() - t0), 0));
}, true);
"""

IMPORT = """
const [text, done] = arguments;
const input = document.querySelector('input[type=file]');
const count = () => document.querySelector('main [data-view] h1').parentElement.textContent;
const before = count();
const files = new DataTransfer();
files.items.add(new File([text], 'bench.orvi.json', {type: 'application/json'}));
const t0 = performance.now();
input.files = files.files;
input.dispatchEvent(new Event('change', {bubbles: true}));
const changed = () => {
  if (count() !== before) setTimeout(() => done(performance.now() - t0), 0);
  else requestAnimationFrame(changed);
};
requestAnimationFrame(changed);
"""


def web_process_pss_kib(pid):
    """PSS of the program's web content process (WebKitWebProcess)."""
    for p in descendants(pid)[1:]:
        try:
            with open(f"/proc/{p}/comm") as f:
                if not f.read().startswith("WebKitWebProces"):
                    continue
            with open(f"/proc/{p}/smaps_rollup") as f:
                return sum(int(line.split()[1]) for line in f if line.startswith("Pss:"))
        except OSError:
            pass
    raise SystemExit("no web process found")


def world(template, profiles, rules):
    """The two stored documents: `profiles` copies of the template profile, newest first, each
    with its own name, texts and change time, and `rules` process rules naming them in turn."""
    stamp = lambda i: time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(1.7e9 - i * 60)) + ".000Z"
    made = []
    for i in range(profiles):
        p = json.loads(json.dumps(template))
        p.update(id=str(uuid.uuid4()), name=f"Profile {i:03d}", favorite=i % 17 == 0,
                 createdAt=stamp(i), updatedAt=stamp(i))
        p["config"].update(details=f"Playing game {i:03d}", state=f"Level {i % 50} · {{time}}")
        made.append(p)
    automation = {"schedulerEnabled": False, "processDetectionEnabled": False, "schedule": [],
                  "processRules": [{"id": str(uuid.uuid4()), "processName": f"game{i:03d}",
                                    "profileId": made[i % profiles]["id"], "enabled": True}
                                   for i in range(rules)]}
    return ({"state": {"profiles": made, "editingId": None}, "version": 0},
            {"state": {"settings": {"automation": automation}}, "version": 0})


class Program:
    """The program with automation on, in its own folders, started over a planted world."""

    def __init__(self, size):
        self.run = Run()
        self.run.start_bus()
        page = self.start()
        page.new_profile("Template", "seed")
        template = page.storage("orvi.profiles")["state"]["profiles"][0]
        profiles, settings = world(template, *size)
        self.run.driver.execute("localStorage.setItem('orvi.profiles', arguments[0]);"
                                "localStorage.setItem('orvi.settings', arguments[1]);",
                                json.dumps(profiles, separators=(",", ":")),
                                json.dumps(settings, separators=(",", ":")))
        self.template = template
        self.quit()
        self.page = self.start()
        wait_until(lambda: len(self.page.storage("orvi.profiles")["state"]["profiles"]) == size[0], 10,
                   what="the planted profiles")

    def start(self):
        self.run.start_program()
        page = Page(self.run.webdriver())
        # A big page on a loaded machine can take longer than the driver's default 30 s.
        self.run.driver.request("POST", self.run.driver.sid + "/timeouts", {"script": 300_000})
        wait_until(lambda: page.heading() == "Dashboard", 30, what="the Dashboard")
        return page

    def quit(self):
        helpers = process_tree(self.run.program.pid)
        self.run.driver.fire("quit_app")
        self.run.program.wait(15)
        self.run.driver.close()
        self.run.driver = None
        wait_until(lambda: not any(map(running, helpers)), 15, what="the web view's processes to end")

    def switch(self, label):
        return self.run.driver.execute_async(SWITCH, label, label.lower())

    def keys(self, field_xpath, text):
        """ms from each key's event to the frame after it."""
        d = self.run.driver
        el = self.page.click(field_xpath)
        d.execute(WATCH_KEYS)
        for n, key in enumerate(text, 1):
            self.page.type(el, key)
            wait_until(lambda: d.execute("return window.__keyTimes.length") >= n, 10, 0.01, what="the key's frame")
        return d.execute("return window.__keyTimes")

    def stop(self):
        self.run.stop()


def median(values):
    return statistics.median(values) if values else float("nan")


def figures(size):
    """{figure: value} for one world."""
    program = Program(size)
    try:
        page, out = program.page, {}
        time.sleep(5)
        out["web process PSS at the Dashboard after start"] = web_process_pss_kib(program.run.program.pid)
        # First, before the figures below add to the stored documents.
        for _ in range(VISITS):
            program.switch("Profiles")
            page.settle()
            program.switch("Dashboard")
            page.settle()
        time.sleep(AFTER_SECONDS)
        out[f"web process PSS {AFTER_SECONDS} s after {VISITS} Profiles visits"] = \
            web_process_pss_kib(program.run.program.pid)
        for label in ("Profiles", "Automation"):
            into, back = [], []
            for _ in range(ROUNDS):
                into.append(program.switch(label))
                page.settle()
                back.append(program.switch("Dashboard"))
                page.settle()
            out[f"switch into {label}"] = median(into)
            out[f"switch out of {label}"] = median(back)
        page.navigate("Profiles")
        page.settle()
        search = "//input[@aria-label='Search profiles']"
        out["a key in the Profiles search box"] = median(program.keys(search, ("game 1" + BACKSPACE * 6) * ROUNDS))
        export = json.dumps({"version": 1, "app": "orvi-presence", "profile": {
            "name": "Imported", "applicationId": program.template["applicationId"], "favorite": False,
            "config": program.template["config"]}})
        out["import one profile"] = median([program.run.driver.execute_async(IMPORT, export) for _ in range(IMPORTS)])
        page.navigate("Automation")
        page.settle()
        rule = "(//input[@placeholder='app.exe' or @placeholder='firefox'])[1]"
        out["a key in a rule's process field"] = median(program.keys(rule, ("abcde" + BACKSPACE * 5) * ROUNDS))
        return out
    finally:
        program.stop()


def main():
    small, big = figures(SMALL), figures(BIG)
    print(f"big = {BIG[0]} profiles and {BIG[1]} process rules, small = {SMALL[0]} and {SMALL[1]}, measured in"
          f" one run; times in ms by the page's clock (median of {ROUNDS} rounds, of each key, of {IMPORTS}"
          f" imports); load average now {' '.join(open('/proc/loadavg').read().split()[:3])}")
    print(f"{'figure':52} {'unit':>4} {'big':>10} {'small':>10} {'ratio':>7}")
    for name, value in big.items():
        unit = "KiB" if "PSS" in name else "ms"
        ref = small[name]
        print(f"{name:52} {unit:>4} {value:10.1f} {ref:10.1f} {value / ref if ref else float('nan'):7.2f}")
    start = big["web process PSS at the Dashboard after start"]
    after = big[f"web process PSS {AFTER_SECONDS} s after {VISITS} Profiles visits"]
    print(f"{'big: web process PSS after the visits / at start':52} {'':>4} {after:10.1f} {start:10.1f}"
          f" {after / start:7.2f}")
    goals = [("switch into and out of Profiles and Automation <= 150 ms",
              all(v <= 150 for k, v in big.items() if k.startswith("switch"))),
             ("a key in the search box or a rule's field <= 50 ms",
              all(v <= 50 for k, v in big.items() if k.startswith("a key"))),
             ("import one profile flat (<= 1.5 x small)", big["import one profile"] <= 1.5 * small["import one profile"]),
             ("web process memory a minute after leaving <= 1.3 x its start", after <= 1.3 * start)]
    for goal, met in goals:
        print(f"goal {goal}: {'met' if met else 'MISSED'}")


if __name__ == "__main__":
    main()
