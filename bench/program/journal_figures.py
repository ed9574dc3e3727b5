"""The web view's storage journal (its SQLite write-ahead log, `…-wal` beside the local-storage
database) after 300 keystrokes in the Editor, with 200 stored profiles and, in the same run,
with 20: the document the stores write at each keystroke grows with the profiles, and so does
what the journal takes until it is folded in. Prints a table and the ratio of the two."""
import contextlib
import copy
import glob
import json
import os
import sqlite3
import sys
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e", "shell"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e", "program"))
from program_kit import Page  # noqa: E402
from harness import Run, process_tree, running, wait_until  # noqa: E402

KEYS = 300


def journal_bytes(world):
    logs = [p for p in glob.glob(os.path.join(world.env["XDG_DATA_HOME"], "**", "*-wal"), recursive=True)
            if "kept-storage" not in p]
    return sum(os.path.getsize(p) for p in logs)


def checkpoint_reach(world):
    """(frames in the log, frames a checkpoint can fold in now): fewer folded than logged while
    the program is idle means a reader holds the log open."""
    for db in glob.glob(os.path.join(world.env["XDG_DATA_HOME"], "**", "*.localstorage"), recursive=True):
        if "kept-storage" not in db:
            with contextlib.closing(sqlite3.connect(db)) as c:
                _, logged, folded = c.execute("PRAGMA wal_checkpoint(PASSIVE)").fetchone()
                return logged, folded
    return 0, 0


def quit_program(world, driver):
    helpers = process_tree(world.program.pid)
    driver.fire("quit_app")
    world.program.wait(30)
    driver.close()
    wait_until(lambda: not any(map(running, helpers)), 30, what="the web view's processes to end")


def start(world):
    world.start_program()
    driver = world.webdriver()
    page = Page(driver)
    wait_until(lambda: page.heading(), 30, what="the first page")
    return driver, page


def measure(profiles):
    world = Run()
    try:
        world.start_bus()
        driver, page = start(world)
        page.new_profile("Seed", "a profile of ordinary size")
        doc = wait_until(lambda: page.storage("orvi.profiles"), 10, what="the first profile stored")
        seed = doc["state"]["profiles"][0]
        many = []
        for n in range(profiles):
            p = copy.deepcopy(seed)
            p["id"], p["name"] = str(uuid.uuid4()), f"Profile {n + 1}"
            many.append(p)
        doc["state"] = {"profiles": many, "editingId": many[0]["id"]}
        driver.execute("localStorage.setItem('orvi.profiles', arguments[0])", json.dumps(doc, separators=(",", ":")))
        quit_program(world, driver)

        # A new session: the journal starts folded in, the Editor shows the first profile.
        driver, page = start(world)
        page.navigate("Editor")
        before = journal_bytes(world)
        field = page.click(page.field("Details (first line)"))
        started = time.monotonic()
        # Ten keys to a request: each is still its own key event, and its own store write.
        for n in range(0, KEYS, 10):
            page.type(field, "abcdefghij")
        typed = time.monotonic() - started
        # The web view folds the writes of half a second into one transaction.
        expected = "a profile of ordinary size" + "abcdefghij" * (KEYS // 10)
        wait_until(lambda: page.storage("orvi.profiles")["state"]["profiles"][0]["config"]["details"] == expected,
                   30, what="the last keystroke stored")
        time.sleep(1.5)
        after = journal_bytes(world)
        logged, folded = checkpoint_reach(world)
        size = len(json.dumps(page.storage("orvi.profiles"), separators=(",", ":")))
        quit_program(world, driver)
        return {"profiles": profiles, "document": size, "before": before, "after": after, "seconds": typed,
                "logged": logged, "folded": folded}
    finally:
        world.stop()


def main():
    rows = [measure(200), measure(20)]
    print(f"{'profiles':>8} {'document KiB':>12} {'journal at start MiB':>20} "
          f"{'journal after ' + str(KEYS) + ' keys MiB':>26} {'typing s':>9} {'frames logged/foldable':>23}")
    for r in rows:
        print(f"{r['profiles']:>8} {r['document'] / 1024:>12.1f} {r['before'] / 2**20:>20.2f} "
              f"{r['after'] / 2**20:>26.2f} {r['seconds']:>9.1f} {str(r['logged']) + '/' + str(r['folded']):>23}")
    big, small = rows
    ratio = big["after"] / small["after"] if small["after"] else float("inf")
    print(f"journal 200 / 20 profiles: {ratio:.2f}x (goal: at most 8 MiB while running)")


if __name__ == "__main__":
    main()
