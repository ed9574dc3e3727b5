"""The web view's facilities in our own window, which a plain browser does not prove:
downloads into the XDG download folder, the file picker, the clipboard, date and time
fields."""
import json
import os
import subprocess
import time
import unittest

from program_kit import KEY_CONTROL, ProgramTest, wait_until

RIGHT = "\ue014"


class Facilities(ProgramTest):
    def setUp(self):
        super().setUp()
        home = self.world.env["HOME"]
        self.downloads = os.path.join(home, "Fetched")
        os.makedirs(self.downloads)
        with open(os.path.join(self.world.env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Fetched"\n')

    def test_export_saves_the_file_in_the_download_folder_with_its_exact_bytes(self):
        page = self.start()
        page.new_profile("Café Night #2", "  ☕ and {time}  ")
        page.navigate("Profiles")
        card = page.card("Café Night #2")
        page.hover(card)
        page.click(card + "//button[@aria-label='Export']")
        path = os.path.join(self.downloads, "caf-night-2.orvi.json")
        wait_until(lambda: os.path.exists(path) and os.path.getsize(path) > 0, 10,
                   what=f"the export file in the download folder ({os.listdir(self.downloads)})")
        stored = page.storage("orvi.profiles")["state"]["profiles"][0]
        expected = json.dumps({"version": 1, "app": "orvi-presence",
                               "profile": {"name": stored["name"], "applicationId": stored["applicationId"],
                                           "favorite": False, "config": stored["config"]}},
                              indent=2, ensure_ascii=False).encode()
        # The download may still be writing or renaming its part file.
        def content():
            with open(path, "rb") as f:
                return f.read()
        wait_until(lambda: os.path.exists(path) and content() == expected, 10, what="the file's exact bytes")
        self.assertEqual(sorted(os.listdir(self.downloads)), ["caf-night-2.orvi.json"])

    def test_an_export_into_a_read_only_download_folder_says_why(self):
        # The download folder read-only for the program alone: a bind mount in its own namespace.
        holder = self.world.spawn(
            ["unshare", "-m", "--propagation", "private", "sh", "-c",
             'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && echo ready && exec sleep 3600',
             self.downloads], stdout=subprocess.PIPE, text=True)
        self.assertEqual(holder.stdout.readline().strip(), "ready")
        page = self.start(launcher=["nsenter", "-t", str(holder.pid), "-m", "--"])
        page.new_profile("Kept", "one")
        page.navigate("Profiles")
        card = page.card("Kept")
        page.hover(card)
        page.click(card + "//button[@aria-label='Export']")
        page.wait_text(f"Couldn't export kept.orvi.json: the download folder {self.downloads} is read-only.")
        self.assertEqual(os.listdir(self.downloads), [])

    def test_import_through_the_file_picker(self):
        page = self.start()
        good = os.path.join(self.world.tmp, "good.orvi.json")
        with open(good, "w") as f:
            f.write("\ufeff" + json.dumps({"version": 1, "app": "orvi-presence", "profile": {
                "name": "Imported", "applicationId": "42", "favorite": True,
                "config": {"details": "from a file", "buttons": [{"label": "Only"}]}}}))
        broken = os.path.join(self.world.tmp, "broken.json")
        with open(broken, "w") as f:
            f.write('{"version": 1, "app": ')
        page.navigate("Profiles")
        picker = page.find_all("//input[@type='file']")[0]
        page.type(picker, broken)
        page.wait_text("That file isn't valid JSON.")
        page.type(picker, good)
        page.wait_text("from a file")
        self.assertNotIn("That file isn't valid JSON.", page.text())
        page.wait_text("1 profile")
        imported = page.storage("orvi.profiles")["state"]["profiles"][0]
        self.assertEqual((imported["name"], imported["applicationId"], imported["favorite"]),
                         ("Imported", "42", False))
        self.assertEqual(imported["config"]["buttons"], [{"label": "Only", "url": ""}, {"label": "", "url": ""}])
        page.type(picker, good)  # the same file again: another profile
        page.wait_text("2 profiles")

    def test_a_variable_chip_puts_its_token_on_the_clipboard(self):
        page = self.start()
        page.new_profile("Clip")
        page.press("Variables")
        page.click("//*[@role='button'][normalize-space(.)='{ping}']")
        # Paste it back as a user would: the text comes from the system clipboard.
        state = page.fill(page.field("State (second line)"), "Ping ")
        page.type(state, KEY_CONTROL + "v" + KEY_CONTROL)
        wait_until(lambda: page.value(page.field("State (second line)")) == "Ping {ping}", 5,
                   what="the pasted token")

    def test_date_time_and_time_fields_take_typed_input(self):
        peer = self.peer()
        page = self.start(env={"LC_ALL": "C.UTF-8"})  # the order of a date's parts follows the locale
        page.new_profile("Timed", "with a custom start")
        page.choose("Timer", "Custom start time")
        # The field's parts in the C locale's order, the Right arrow stepping from part to part.
        start = page.click(page.field("Start time"))
        page.type(start, RIGHT.join(["12", "24", "2026", "18", "30"]))
        wait_until(lambda: page.value(page.field("Start time")) == "2026-12-24T18:30", 5,
                   what=f"the typed date and time (now {page.value(page.field('Start time'))!r})")
        page.press("Start this profile")
        wait_until(lambda: peer.activities(), 5, what="the payload")
        self.assertEqual(peer.activities()[-1]["timestamps"],
                         {"start": int(time.mktime((2026, 12, 24, 18, 30, 0, 0, 0, -1)))})

        page.navigate("Automation")
        page.press("Add time block")
        page.type(page.click(page.field("From")), "21" + RIGHT + "15")
        wait_until(lambda: page.value(page.field("From")) == "21:15", 5,
                   what=f"the typed time (now {page.value(page.field('From'))!r})")
        block = page.storage("orvi.settings")["state"]["settings"]["automation"]["schedule"][0]
        self.assertEqual((block["start"], block["end"]), ("21:15", "17:00"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
