"""The tray over D-Bus and the window's life on the live run: pause, resume and switch from
the menu, left click, closing to the tray while the presence stays live, a second start,
and "Exit"."""
import unittest

from program_kit import ELEMENT, PATIENCE, ProgramTest, wait_until


class TrayOnTheLiveRun(ProgramTest):
    def go_live(self, page, peer):
        page.new_profile("Second", "the other one")
        page.new_profile("First", "the live one")
        page.press("Start this profile")
        page.wait_run_state("Running")
        wait_until(lambda: peer.activities(), 5, what="the first payload")

    def test_pause_resume_and_switch_from_the_menu(self):
        peer = self.peer()
        page = self.start()
        self.go_live(page, peer)
        name = self.world.tray_name()

        self.world.sni("click", name, "Pause RPC")
        page.wait_run_state("Paused")
        wait_until(lambda: peer.activities()[-1] is None, 5, what="the clear")
        self.world.sni("click", name, "Pause RPC")  # while paused: nothing
        self.world.sni("click", name, "Resume RPC")
        page.wait_run_state("Running")
        wait_until(lambda: peer.activities()[-1] is not None, 5, what="the resumed payload")
        self.assertEqual(peer.activities()[-1]["details"], "the live one")
        self.assertEqual(peer.activities().count(None), 1)

        self.driver.invoke("plugin:window|hide")
        wait_until(lambda: not self.world.mapped(), 5, what="the window to hide")
        self.world.sni("click", name, "Switch Profile")
        wait_until(self.world.mapped, 5, what="the window to show")
        page.wait_text("Pick the presence to broadcast.")
        sent = len(peer.activities())
        page.click("//*[@role='dialog']//button[.//*[normalize-space(.)='Second']]")
        wait_until(lambda: len(peer.activities()) > sent, 5, what="the switched payload")
        self.assertEqual(peer.activities()[sent:], [
            {"details": "the other one", "timestamps": peer.activities()[-1]["timestamps"]}])
        self.assertEqual([f["opcode"] for f in peer.frames()].count(0), 1)  # the same connection
        wait_until(lambda: not page.find_all("//*[@role='dialog']"), 5, what="the dialog to close")

    def test_closing_hides_while_live_and_left_click_or_a_second_start_bring_it_back(self):
        peer = self.peer()
        page = self.start()
        page.new_profile("Rotating", "images turn")
        # A rotation every 5 s changes the payload on its own: the ticks show while hidden.
        page.click(page.switch("Image rotation"))
        page.choose("Interval", "Every 5 seconds")
        for image in ("one", "two"):
            page.press("Add frame")
            frames = page.find_all("//input[starts-with(@placeholder, 'Frame ')]")
            page.fill(f"(//input[starts-with(@placeholder, 'Frame ')])[{len(frames)}]", image)
        page.press("Start this profile")
        page.wait_run_state("Running")
        wait_until(lambda: peer.activities(), 5, what="the first payload")

        # The title bar's Close; a WebDriver click would wait for a frame the hidden view never paints.
        self.driver.execute("arguments[0].click()", {ELEMENT: page.find("//button[@aria-label='Close']")})
        wait_until(lambda: not self.world.mapped(), 5, what="the window to hide")
        hidden_at = len(peer.activities())
        wait_until(lambda: len(peer.activities()) >= hidden_at + 2, 15, what="payloads while hidden")
        images = {a["assets"]["large_image"] for a in peer.activities()[hidden_at:]}
        self.assertEqual(images, {"one", "two"})
        self.assertNotIn(2, [f["opcode"] for f in peer.frames()])
        self.assertNotIn(None, peer.activities())

        self.world.sni("call", self.world.tray_name(), "Activate")
        wait_until(self.world.mapped, 5, what="the window after a left click")
        self.driver.invoke("plugin:window|hide")
        wait_until(lambda: not self.world.mapped(), 5, what="the window to hide")
        code, err = self.world.run_program()
        self.assertEqual(code, 0, err)
        wait_until(self.world.mapped, 5, what="the window after a second start")
        self.assertEqual(page.run_state(), "Running")
        self.assert_alive()

    def test_exit_ends_a_live_run_with_0(self):
        peer = self.peer()
        page = self.start()
        self.go_live(page, peer)
        self.world.sni("click", self.world.tray_name(), "Exit")
        self.assertEqual(self.world.program.wait(10 * PATIENCE), 0)
        # The connection ends with the process.
        wait_until(lambda: peer.events() and peer.events()[-1].get("event") == "closed", 10,
                   what="the peer to see the connection close")


if __name__ == "__main__":
    unittest.main(verbosity=2)
