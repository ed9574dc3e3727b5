"""The kept copy of the web view's storage: a disk that fills during the session that made the
store loses nothing made before, and a launch on a full disk shows a working window with the
notice whatever state the web view's log was left in. Each case has its data folder on a small
file system of its own, a tmpfs or an ext4 image, mounted in a private mount namespace that a
holding process keeps and the program is started inside of."""
import contextlib
import glob
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import unittest

from program_kit import ProgramTest, process_tree, wait_until
from storage_trouble_e2e import DataDisk

UNREADABLE = "couldn't be read"
NOT_SAVED = "aren't being saved"
# Runs of the first-session case on each file system: a fault that loses the store in half
# the runs shows in one of them seven times out of eight.
RUNS = int(os.environ.get("ORVI_E2E_STORAGE_RUNS", "3"))


class SmallDisk(DataDisk):
    """XDG_DATA_HOME on a tmpfs or an ext4 image of `size_mib`, seen by the program only (and
    by us through /proc/<holder>/root); filled and freed as the tmpfs of the other cases."""

    def __init__(self, world, kind, size_mib=8):
        self.path = world.env["XDG_DATA_HOME"]
        if kind == "ext4":
            image = os.path.join(world.tmp, f"data-{len(world.children)}.ext4")
            subprocess.run(["truncate", "-s", f"{size_mib}M", image], check=True)
            subprocess.run(["mkfs.ext4", "-q", "-F", "-m", "0", image], check=True)
            mount = f'mount -o loop "{image}" "$0"'
        else:
            mount = f'mount -t tmpfs -o size={size_mib}m tmpfs "$0"'
        self.holder = world.spawn(
            ["unshare", "-m", "--propagation", "private", "sh", "-c",
             f'{mount} && echo ready && exec sleep 3600', self.path],
            stdout=subprocess.PIPE, text=True)
        if self.holder.stdout.readline().strip() != "ready":
            raise AssertionError(f"the private {kind} data disk was not mounted")
        self.launcher = ["nsenter", "-t", str(self.holder.pid), "-m", "--"]
        self.root = f"/proc/{self.holder.pid}/root{self.path}"
        self.filler = os.path.join(self.root, "filler")
        self.scratch = world.tmp

    def release(self):
        """Ends the namespace, and with it the mount (an image's loop device is let go)."""
        self.holder.kill()
        self.holder.wait(10)

    def files(self, pattern):
        return glob.glob(os.path.join(self.root, "**", pattern), recursive=True)

    def logs_left(self):
        """The web view's log beside its storage database, left by the last exit."""
        return [p for p in self.files("*-wal") if "kept-storage" not in p and os.path.getsize(p) > 0]

    def kept_profiles(self):
        """The profiles document in the kept copy, as text ('' when there is none)."""
        for path in self.files("*localstorage*"):
            if "/kept-storage/" not in path or not path.endswith(("localstorage.sqlite3", ".localstorage")):
                continue
            # Read from a copy of its bytes: the kept copy is one file, replaced whole by a
            # rename, and SQLite cannot open a path through another mount namespace's root.
            snapshot = os.path.join(self.scratch, "kept.sqlite3")
            try:
                shutil.copyfile(path, snapshot)
                db = sqlite3.connect(snapshot)
                try:
                    row = db.execute("SELECT value FROM ItemTable WHERE key = 'orvi.profiles'").fetchone()
                finally:
                    db.close()
            except (OSError, sqlite3.Error):
                row = None
            if row:
                value = bytes(row[0])
                return value.decode("utf-16-le", "ignore") + value.decode("latin-1")
        return ""


class KeptStorage(ProgramTest):
    def start_on(self, disk):
        return self.start(launcher=disk.launcher)

    def kill_program(self):
        for pid in [self.world.program.pid, *(p[0] for p in process_tree(self.world.program.pid))]:
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        self.world.program.wait(15)
        self.driver.close()

    def profile_ids(self, page):
        doc = page.storage("orvi.profiles")
        return {p["id"]: p["name"] for p in doc["state"]["profiles"]} if doc else {}

    def made_with_room(self, disk, name):
        """A first profile, stored, and in the kept copy (taken a moment after the write)."""
        page = self.start_on(disk)
        page.new_profile(name, "made with room")
        wait_until(lambda: list(self.profile_ids(page).values()) == [name], 10, what="the profile stored")
        profile_id = next(iter(self.profile_ids(page)))
        wait_until(lambda: profile_id in disk.kept_profiles(), 20, what="the kept copy to hold the profile")
        return page, profile_id

    def first_session_that_fills(self, kind):
        outcomes = []
        for run in range(RUNS):
            disk = SmallDisk(self.world, kind)
            page, before = self.made_with_room(disk, "Before")
            disk.fill()
            page.fill(page.field("Profile name"), "Renamed while full")
            page.wait_text(NOT_SAVED)
            page.new_profile("During")
            disk.free()
            self.assertEqual(self.quit_program(), 0)  # the tray's Exit

            page = self.start_on(disk)
            if before not in self.profile_ids(page):
                outcomes.append(f"LOST (stored: {self.profile_ids(page)})")
            else:
                # Whether the web view lost the store and the kept copy brought it back.
                outcomes.append("kept (from the copy)" if "Brought back" in self.world.stderr() else "kept")
            self.assertEqual(self.quit_program(), 0)
            disk.release()
        sys.stderr.write(f"\n{kind}: first session filled, {RUNS} runs: {', '.join(outcomes)}\n")
        self.assertEqual([o for o in outcomes if o.startswith("LOST")], [])

    def test_a_first_session_whose_disk_fills_keeps_every_profile_made_before_on_tmpfs(self):
        self.first_session_that_fills("tmpfs")

    def test_a_first_session_whose_disk_fills_keeps_every_profile_made_before_on_ext4(self):
        self.first_session_that_fills("ext4")

    def test_a_launch_on_a_full_disk_after_an_exit_that_left_the_log_shows_the_window_and_the_notice(self):
        # On a full ext4 image WebKit's automation session does not start at all (the window
        # itself shows, with the notice): the case runs on tmpfs, where the driver reaches it.
        disk = SmallDisk(self.world, "tmpfs")
        _, kept = self.made_with_room(disk, "Kept")
        self.assertEqual(self.quit_program(), 0)
        # An ordinary exit may or may not leave the web view's log; an end without one (the
        # program and its web view killed) after a write always does.
        for name in ("Second", "Third"):
            if disk.logs_left():
                break
            self.start_on(disk).new_profile(name)
            self.assertEqual(self.quit_program(), 0)
        if not disk.logs_left():
            page = self.start_on(disk)
            page.new_profile("Fourth")
            wait_until(lambda: "Fourth" in self.profile_ids(page).values(), 10, what="the profile stored")
            self.kill_program()
        self.assertTrue(disk.logs_left(), "no exit left the web view's log in place")

        disk.fill()
        page = self.start_on(disk)
        page.wait_text(UNREADABLE, 20)
        self.assertIn("the disk is full", page.text())
        page.navigate("Settings")  # a working window, not only a notice
        self.screenshot("kept-storage-full-disk-after-log-left")
        self.assertEqual(self.quit_program(), 0)

        disk.free()
        page = self.start_on(disk)
        self.assertIn(kept, self.profile_ids(page))


if __name__ == "__main__":
    unittest.main(verbosity=2)
