"""Nothing the user made is lost, and the user is told what is wrong, when the data folder's
disk is full at launch or fills while the program runs, when the folder is read-only, when the
web view's storage is full, when a stored document is damaged, when an import is far too
large, and when exports share a name. Where a case needs it, the data folder is a small tmpfs
in a mount namespace of its own, held by a process the program is started inside of."""
import errno
import glob
import json
import os
import subprocess
import unittest

from program_kit import ProgramTest, wait_until

UNREADABLE = "couldn't be read"
NOT_SAVED = "aren't being saved"
SET_ASIDE = "couldn't be loaded"
TOO_BIG = "That file is too big to be a profile export."

# Fills the origin's local storage to its quota with filler items; answers how many.
FILL_STORAGE = """
let size = 1 << 20, n = 0;
while (size >= 1) {
  try { localStorage.setItem('filler-' + n, 'x'.repeat(size)); n++; } catch (e) { size >>= 1; }
}
return n;"""
EMPTY_FILLER = ("for (const k of Object.keys(localStorage)) if (k.startsWith('filler-'))"
                " localStorage.removeItem(k);")


class DataDisk:
    """A tmpfs over XDG_DATA_HOME, seen by the program only (and by us through /proc)."""

    def __init__(self, world, size="2m"):
        self.path = world.env["XDG_DATA_HOME"]
        holder = world.spawn(
            ["unshare", "-m", "--propagation", "private", "sh", "-c",
             f'mount -t tmpfs -o size={size} tmpfs "$0" && echo ready && exec sleep 3600', self.path],
            stdout=subprocess.PIPE, text=True)
        if holder.stdout.readline().strip() != "ready":
            raise AssertionError("the private data disk was not mounted")
        self.pid = holder.pid
        self.launcher = ["nsenter", "-t", str(self.pid), "-m", "--"]
        self.root = f"/proc/{self.pid}/root{self.path}"
        self.filler = os.path.join(self.root, "filler")

    def fill(self, leave=0):
        """Takes every byte left, then gives back `leave` of them."""
        with open(self.filler, "ab", buffering=0) as f:
            for size in (1 << 16, 1 << 12, 1):
                try:
                    while True:
                        f.write(b"\0" * size)
                except OSError as e:
                    if e.errno != errno.ENOSPC:
                        raise
        if leave:
            os.truncate(self.filler, os.path.getsize(self.filler) - leave)

    def free(self):
        os.remove(self.filler)

    def storage_left_open(self):
        """The web view's log and shared-memory files beside its storage database: a web view
        that ended without closing the database leaves them, and with them it opens the store
        even on a full disk."""
        return glob.glob(os.path.join(self.root, "**", "*-wal"), recursive=True) + \
            glob.glob(os.path.join(self.root, "**", "*-shm"), recursive=True)

    def remount(self, mode):
        subprocess.run([*self.launcher, "mount", "-o", f"remount,{mode}", self.path], check=True, timeout=10)


class StorageCase(ProgramTest):
    """What the cases share; the cases are two classes, so two displays run them side by side."""

    def setUp(self):
        super().setUp()
        self.disk = None

    def use_disk(self):
        self.disk = DataDisk(self.world)

    def start(self, env=None):
        return super().start(env, launcher=self.disk.launcher if self.disk else ())

    def restart(self, env=None):
        self.assertEqual(self.quit_program(), 0)
        return self.start(env)

    def names(self, page):
        doc = page.storage("orvi.profiles")
        return [p["name"] for p in doc["state"]["profiles"]] if doc else []

    def listed(self, page):
        page.navigate("Profiles")
        page.settle()
        return self.driver.execute(
            "return [...document.querySelectorAll('[data-profile-id] span.truncate')].map(e => e.textContent)")

    def badge(self, page):
        return page.text("//*[normalize-space(.)='autosaved' or normalize-space(.)='not saved']").strip()


class FullOrReadOnlyDisk(StorageCase):
    def test_a_full_disk_at_launch_loses_nothing_and_says_so(self):
        self.use_disk()
        page = self.start()
        page.new_profile("Alpha", "first")
        page.new_profile("Beta", "second")
        wait_until(lambda: self.names(page) == ["Beta", "Alpha"], 10, what="both profiles stored")

        self.assertEqual(self.quit_program(), 0)
        # The case to prove: the web view closed its database at the last exit, so on a full
        # disk it cannot open it again. The first run's web view may end before closing it; a
        # plain start and exit then does.
        for _ in range(3):
            if not self.disk.storage_left_open():
                break
            self.start()
            self.assertEqual(self.quit_program(), 0)
        self.assertEqual(self.disk.storage_left_open(), [])
        self.disk.fill()
        page = self.start()
        page.wait_text(UNREADABLE)
        self.assertIn("the disk is full", page.text())
        self.assertIn("Free some space", page.text())
        self.screenshot("storage-unreadable-notice")
        page.new_profile("While full")
        self.assertEqual(self.badge(page), "not saved")
        self.assertEqual(self.quit_program(), 0)  # a normal exit, as the tray's "Exit" makes

        self.disk.free()
        page = self.start()
        self.assertEqual(self.listed(page), ["Beta", "Alpha"])
        self.assertNotIn(UNREADABLE, page.text())

    def test_a_disk_that_fills_while_running_shows_the_notice_and_keeps_what_was_made(self):
        self.use_disk()
        page = self.start()
        page.new_profile("Before", "made with room")
        wait_until(lambda: self.names(page) == ["Before"], 10, what="the profile stored")
        self.assertEqual(self.badge(page), "autosaved")

        self.disk.fill()
        page.new_profile("During")
        page.wait_text(NOT_SAVED)
        self.assertEqual(self.badge(page), "not saved")

        # Room again: the next change is saved with everything before it.
        self.disk.free()
        page.fill(page.field("Profile name"), "After")
        wait_until(lambda: NOT_SAVED not in page.text(), 10, what="the notice to go")
        page = self.restart()
        self.assertEqual(self.listed(page), ["After", "Before"])

    def test_a_write_larger_than_the_room_left_is_not_saved_and_loses_nothing_made_before(self):
        self.use_disk()
        page = self.start()
        page.new_profile("Before", "made with room")
        wait_until(lambda: self.names(page) == ["Before"], 10, what="the profile stored")
        # A 300 KB profile, stored as some 600 KB, with 200 KiB left: the write itself fills the disk.
        big = os.path.join(self.world.tmp, "big.orvi.json")
        with open(big, "w") as f:
            json.dump({"version": 1, "app": "orvi-presence", "profile": {
                "name": "Big", "applicationId": "", "config": {"details": "x" * 300_000}}}, f)
        self.disk.fill(leave=200 << 10)
        page.navigate("Profiles")
        page.type(page.find_all("//input[@type='file']")[0], big)
        page.wait_text(NOT_SAVED)
        page.navigate("Editor")
        self.assertEqual(self.badge(page), "not saved")

        self.disk.free()
        page = self.restart()
        self.assertIn("Before", self.listed(page))

    def test_a_read_only_data_folder_is_shown_at_start_and_a_refused_autostart_stays_off(self):
        self.use_disk()
        page = self.start()
        page.new_profile("Kept", "from before")
        wait_until(lambda: self.names(page) == ["Kept"], 10, what="the profile stored")
        self.assertEqual(self.quit_program(), 0)

        self.disk.remount("ro")
        # The autostart entry cannot be written either: a file stands where its folder goes.
        with open(os.path.join(self.world.env["XDG_CONFIG_HOME"], "autostart"), "w"):
            pass
        page = self.start()
        page.wait_text("the data folder is read-only")
        self.assertIn("writable, then restart", page.text())
        page.navigate("Settings")
        page.click(page.switch("Launch on startup"))
        page.wait_text("Couldn't change start at sign-in:")
        self.assertFalse(page.is_on("Launch on startup"))

        self.assertEqual(self.quit_program(), 0)
        self.disk.remount("rw")
        page = self.start()
        self.assertEqual(self.listed(page), ["Kept"])


class DamagedOrFullDocuments(StorageCase):
    def plant(self, page, key, text):
        self.driver.execute("localStorage.setItem(arguments[0], arguments[1])", key, text)
        self.assertEqual(self.driver.execute("return localStorage.getItem(arguments[0])", key), text)

    def test_damaged_documents_leave_a_working_window_and_the_rest_intact(self):
        page = self.start()
        page.new_profile("Sound", "kept")
        sound = page.storage("orvi.profiles")["state"]["profiles"][0]
        self.plant(page, "orvi.profiles", json.dumps(
            {"state": {"profiles": [sound], "editingId": None, "add": None}, "version": 0}))
        settings = {"theme": "light", "automation": {"schedule": None, "processRules": "code"}}
        self.plant(page, "orvi.settings", json.dumps({"state": {"settings": settings, "update": None},
                                                      "version": 0}))
        page = self.restart()
        page.navigate("Automation")
        self.assertNotIn("couldn't be shown", page.text())
        page.navigate("Settings")
        page.click(page.switch("Notifications"))
        wait_until(lambda: page.storage("orvi.settings")["state"]["settings"]["notifications"] is False, 10,
                   what="the settings saved")
        self.assertEqual(page.storage("orvi.settings")["state"]["settings"]["theme"], "light")
        page.new_profile("Added")
        self.assertEqual(self.names(page), ["Added", "Sound"])

        deep = ('{"state":{"profiles":[{"name":"Deep","config":{"details":"x","extra":'
                + "[" * 30000 + "]" * 30000 + "}}]},\"version\":0}")
        self.plant(page, "orvi.profiles", deep)
        page = self.restart()
        page.wait_text(SET_ASIDE)
        self.assertIn("orvi.profiles.unreadable", page.text())
        self.assertEqual(self.driver.execute("return document.documentElement.className"), "light")
        page.new_profile("After")
        self.assertEqual(page.stored_text("orvi.profiles.unreadable"), deep)
        self.assertEqual(self.names(page), ["After"])
        self.assertFalse(page.storage("orvi.settings")["state"]["settings"]["notifications"])

        # A second damaged load keeps its own copy and leaves the first.
        self.plant(page, "orvi.profiles", "{damaged again")
        page = self.restart()
        page.wait_text("orvi.profiles.unreadable.2")
        page.new_profile("Later")
        self.assertEqual(page.stored_text("orvi.profiles.unreadable.2"), "{damaged again")
        self.assertEqual(page.stored_text("orvi.profiles.unreadable"), deep)

    def test_a_huge_import_and_a_full_storage_lose_no_change(self):
        page = self.start()
        page.new_profile("Original", "kept across it all")
        huge = os.path.join(self.world.tmp, "huge.orvi.json")
        with open(huge, "w") as f:
            json.dump({"version": 1, "app": "orvi-presence", "profile": {
                "name": "Huge", "applicationId": "", "config": {"details": "x" * (12 << 20)}}}, f)
        page.navigate("Profiles")
        page.type(page.find_all("//input[@type='file']")[0], huge)
        page.wait_text(TOO_BIG)
        self.assertEqual(self.names(page), ["Original"])

        # The storage fills up: the change stays in the window and the user is told why.
        self.assertGreater(self.driver.execute(FILL_STORAGE), 0)
        page.click(page.card("Original") + "//button[normalize-space(.)='Edit']")
        wait_until(lambda: page.view() == "editor", 10, what="the Editor")
        page.fill(page.field("Profile name"), "Renamed while full")
        page.wait_text(NOT_SAVED)
        # Keystrokes saved while some room was left stay saved; the one that did not fit is not.
        self.assertNotEqual(self.names(page), ["Renamed while full"])
        self.screenshot("storage-full-notice")

        # Room again: the next change saves everything and the notice goes.
        self.driver.execute(EMPTY_FILLER)
        page.fill(page.field("Profile name"), "Renamed")
        wait_until(lambda: NOT_SAVED not in page.text(), 10, what="the notice to go")
        self.assertEqual(self.names(page), ["Renamed"])

        page = self.restart()
        page.navigate("Profiles")
        page.wait_text("1 profile")
        page.find(page.card("Renamed"))
        self.assertEqual(page.storage("orvi.profiles")["state"]["profiles"][0]["config"]["details"],
                         "kept across it all")

    def test_a_stored_profile_without_config_is_repaired_and_the_others_load(self):
        page = self.start()
        page.new_profile("Sound", "still here")
        page.new_profile("Damaged", "lost by hand")
        # Damage the stored document by hand, as an older build or an editor might.
        self.driver.execute("""
            const doc = JSON.parse(localStorage.getItem('orvi.profiles'));
            for (const p of doc.state.profiles) if (p.name === 'Damaged') delete p.config;
            localStorage.setItem('orvi.profiles', JSON.stringify(doc));""")

        page = self.restart()
        self.assertTrue(page.find("//aside//nav"))
        page.navigate("Profiles")
        page.wait_text("2 profiles")
        self.assertIn("still here", page.text(page.card("Sound")))
        self.assertIn("Empty presence", page.text(page.card("Damaged")))
        page.click(page.card("Damaged") + "//button[normalize-space(.)='Edit']")
        wait_until(lambda: page.view() == "editor", 10, what="the Editor")
        self.assertEqual(page.value(page.field("Details (first line)")), "")
        page.fill(page.field("Details (first line)"), "mended")
        wait_until(lambda: "config" in page.storage("orvi.profiles")["state"]["profiles"][0], 5,
                   what="the repaired profile written back")
        self.assertEqual([p["config"]["details"] for p in page.storage("orvi.profiles")["state"]["profiles"]],
                         ["mended", "still here"])


    def test_exports_of_the_same_name_never_replace_a_file(self):
        home = self.world.env["HOME"]
        downloads = os.path.join(home, "Fetched")
        with open(os.path.join(self.world.env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Fetched"\n')
        page = self.start()
        page.new_profile("twin", "one")
        page.new_profile("twin", "two")
        page.new_profile("", "nameless")
        page.navigate("Profiles")
        page.settle()
        for button in page.find_all("//*[@data-profile-id]//button[@aria-label='Export']"):
            self.driver.request("POST", f"{self.driver.sid}/element/{button}/click", {})
        expected = [".orvi.json", "twin (1).orvi.json", "twin.orvi.json"]

        def finished():
            files = sorted(os.listdir(downloads)) if os.path.isdir(downloads) else []
            return files == expected and all(os.path.getsize(os.path.join(downloads, n)) > 0 for n in files)
        wait_until(finished, 15, what=f"three export files ({os.listdir(downloads) if os.path.isdir(downloads) else []})")
        details = set()
        for name in expected:
            with open(os.path.join(downloads, name)) as f:
                details.add(json.load(f)["profile"]["config"]["details"])
        self.assertEqual(details, {"one", "two", "nameless"})


if __name__ == "__main__":
    unittest.main(verbosity=2)
