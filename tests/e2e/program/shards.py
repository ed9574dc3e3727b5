"""Runs the program tests on several X displays side by side: each display is its own
xvfb-run with openbox and xcompmgr, and takes the next test class from a shared queue. Every
test lives in a private world (folders, bus, ports); the screen was all they shared.

    shards.py [-k PATTERN]... [--screenshots LOG] [UNITTEST ARGS...]

-k picks tests as unittest's -k does, and the other arguments go to each unittest run;
--screenshots also runs the screenshot step, its output to LOG. ORVI_E2E_SHARDS sets the
number of displays. The closing lines read as unittest's own
("Ran N tests in ...", then OK or FAILED (...)) and, with --screenshots, "SCREENSHOTS: ..."."""
import argparse
import collections
import json
import os
import queue
import re
import subprocess
import sys
import threading
import time
import traceback
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SHELL = os.path.join(HERE, "..", "shell")
sys.path.insert(0, HERE)
from program_kit import ROOT  # noqa: E402

# Class durations of the last run: the longest start first, so no display is left with a
# long class at the end while the others idle.
TIMES = os.path.join(ROOT, "build", "logs", "program-e2e-times.json")
SCREEN = "-screen 0 1920x1080x24 -nolisten tcp"
# Holds one display open until its standard input closes; prints DISPLAY and XAUTHORITY.
HOLD = f"""
openbox >/dev/null 2>&1 & wm=$!
xcompmgr >/dev/null 2>&1 & comp=$!
python3 {os.path.join(SHELL, "display.py")} wait-for-desktop >&2 && echo "$DISPLAY $XAUTHORITY"
read -r _
kill $comp $wm 2>/dev/null
"""
SEPARATOR = "\n" + "-" * 70 + "\n"


class Job:
    def __init__(self, name, ids, log=None):
        self.name, self.ids, self.log = name, ids, log
        self.output, self.counts, self.failed, self.seconds = "", collections.Counter(), False, 0.0

    def run(self, env, args):
        started = time.monotonic()
        r = subprocess.run([sys.executable, "-m", "unittest", "-v", *args, *self.ids], cwd=ROOT, env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.seconds = time.monotonic() - started
        self.output = r.stdout
        # unittest's own closing lines: the count, then OK or FAILED with what went wrong.
        tail = re.search(r"\n-{70}\nRan (\d+) tests? in [\d.]+s\n\n(OK|FAILED)(?: \((.*)\))?\n*$", r.stdout)
        if tail:
            self.output = r.stdout[:tail.start()].rstrip("\n") + "\n"
            self.counts["tests"] += int(tail.group(1))
            for part in (tail.group(3) or "").split(", "):
                if "=" in part:
                    key, value = part.split("=")
                    self.counts[key] += int(value)
        else:
            self.counts["errors"] += 1
            self.output += f"\n(no result from unittest for {self.name}: exit code {r.returncode})\n"
        self.failed = r.returncode != 0 or not tail or tail.group(2) != "OK"
        if self.log:
            with open(self.log, "w") as f:
                f.write(r.stdout)


def at_the_end(module):
    return bool(getattr(sys.modules.get(module), "ONE_JOB_AT_THE_END", False))


def jobs_of(pattern, name_patterns):
    """One job per test class (its class fixtures run once), or per module where it asks, in
    the order of discovery."""
    loader = unittest.TestLoader()
    loader.testNamePatterns = [p if "*" in p else f"*{p}*" for p in name_patterns] or None

    def flat(suite):
        for t in suite:
            yield from flat(t) if isinstance(t, unittest.TestSuite) else [t]

    classes = {}
    for test in flat(loader.discover(HERE, pattern=pattern, top_level_dir=HERE)):
        if isinstance(test, unittest.loader._FailedTest):  # a module that fails to import
            classes.setdefault(test._testMethodName, [test._testMethodName])
        else:
            module = type(test).__module__
            name = module if at_the_end(module) else f"{module}.{type(test).__qualname__}"
            classes.setdefault(name, []).append(test.id())
    return [Job(name, ids) for name, ids in classes.items()]


def start_display():
    hold = subprocess.Popen(["xvfb-run", "-a", "-s", SCREEN, "bash", "-c", HOLD], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, text=True)
    line = hold.stdout.readline().split()
    if len(line) != 2:
        hold.stdin.close()
        hold.wait()
        raise SystemExit("an X display for the tests did not start")
    return hold, {"DISPLAY": line[0], "XAUTHORITY": line[1]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-k", action="append", default=[], dest="patterns")
    parser.add_argument("--screenshots")
    options, args = parser.parse_known_args()

    jobs = jobs_of("*_e2e.py", options.patterns)
    shots = jobs_of("screenshots_step.py", []) if options.screenshots else []
    for job in shots:
        job.log = options.screenshots
    try:
        with open(TIMES) as f:
            last = json.load(f)
    except (OSError, ValueError):
        last = {}
    order = sorted(jobs + shots, key=lambda job: (at_the_end(job.name.split(".")[0]),
                                                  -last.get(job.name, float("inf"))))
    todo = queue.Queue()
    for job in order:
        todo.put(job)

    wanted = int(os.environ.get("ORVI_E2E_SHARDS") or max(1, min(4, (os.cpu_count() or 2) // 2)))
    displays = []
    try:
        # One after another: xvfb-run -a takes the first free display number, and two
        # started at once may both take the same.
        for _ in range(min(wanted, len(order)) or 1):
            displays.append(start_display())
        env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [HERE, os.environ.get("PYTHONPATH")])))

        def shard(screen):
            while True:
                try:
                    job = todo.get_nowait()
                except queue.Empty:
                    return
                try:
                    job.run(dict(env, **screen), args)
                except Exception:
                    job.failed = True
                    job.counts["errors"] += 1
                    job.output += f"\n(the runner could not run {job.name})\n{traceback.format_exc()}"

        started = time.monotonic()
        threads = [threading.Thread(target=shard, args=(screen,)) for _, screen in displays]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        seconds = time.monotonic() - started
    finally:
        for hold, _ in displays:
            hold.stdin.close()
        for hold, _ in displays:
            hold.wait()

    os.makedirs(os.path.dirname(TIMES), exist_ok=True)
    with open(TIMES, "w") as f:
        known = {job.name for job in jobs_of("*_e2e.py", []) + jobs_of("screenshots_step.py", [])}
        times = dict(last, **{job.name: round(job.seconds, 1) for job in order if job.seconds})
        json.dump({name: t for name, t in times.items() if name in known}, f, indent=1)

    totals = collections.Counter()
    for job in jobs:
        sys.stdout.write(job.output)
        totals.update(job.counts)
    failed = any(job.failed for job in jobs)
    details = ", ".join(f"{key}={totals[key]}" for key in sorted(totals) if key != "tests" and totals[key])
    side = "displays side by side" if len(displays) > 1 else "display"
    print(f"{SEPARATOR}Ran {totals['tests']} tests in {seconds:.3f}s ({len(displays)} {side})\n")
    print(("FAILED" if failed else "OK") + (f" ({details})" if details else ""))
    if shots:
        if any(job.failed for job in shots):
            print(f"SCREENSHOTS: the step failed ({os.path.relpath(options.screenshots, ROOT)})")
            failed = True
        else:
            print("SCREENSHOTS: taken")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
