// What the frame does when a page fails to draw and when the storage refuses a write.
import { test, expect } from "./support/fixtures";
import { AppFrame } from "./support/app";
import { installShell } from "./support/fake-shell";
import { makeProfile, seedStores } from "./support/stores";

type Breakable = Window & { breakInputs?: boolean };

test.describe("a page that fails to draw", () => {
  test("shows what happened and the way back while the frame, tray and broadcast go on", async ({
    page,
  }) => {
    await seedStores(page, {
      profiles: [makeProfile({ name: "Live one", config: { details: "On air" } })],
    });
    const shell = await installShell(page);
    // A fault no data can cause: building any text field throws while the flag is up.
    await page.addInitScript(() => {
      const create = Document.prototype.createElement;
      Document.prototype.createElement = function (
        this: Document,
        tag: string,
        options?: ElementCreationOptions,
      ) {
        if ((window as Breakable).breakInputs && tag.toLowerCase() === "input")
          throw new Error("input refused");
        return create.call(this, tag, options);
      } as typeof Document.prototype.createElement;
    });
    const frame = await new AppFrame(page).open();
    await frame.navigate("Profiles");
    await frame.main().getByRole("button", { name: "Start", exact: true }).click();
    await expect(frame.runState()).toHaveText("Running");
    await expect
      .poll(async () => (await shell.state()).discord.activity)
      .toMatchObject({ details: "On air" });
    await frame.navigate("Dashboard");

    await page.evaluate(() => ((window as Breakable).breakInputs = true));
    await frame.navButton("Profiles").click();
    const failure = frame.main().getByRole("alert");
    await expect(failure).toContainText("This page couldn't be shown.");
    await expect(failure).toContainText("input refused");
    // The frame answers: the sidebar, the run state, the title bar and the tray's dialog.
    await expect(frame.runState()).toHaveText("Running");
    await expect(frame.titleBar()).toBeVisible();
    await shell.emit("tray:switch-profile");
    await expect(frame.switchDialog()).toBeVisible();
    await page.keyboard.press("Escape");
    await expect(frame.switchDialog()).toHaveCount(0);
    // The broadcast goes on and still follows the tray.
    await shell.emit("tray:pause");
    await expect(frame.runState()).toHaveText("Paused");
    await expect.poll(async () => (await shell.state()).discord.activity).toBeNull();
    await shell.emit("tray:resume");
    await expect(frame.runState()).toHaveText("Running");
    await expect
      .poll(async () => (await shell.state()).discord.activity)
      .toMatchObject({ details: "On air" });

    await page.evaluate(() => ((window as Breakable).breakInputs = false));
    await failure.getByRole("button", { name: "Back to Dashboard" }).click();
    await expect(frame.currentPage()).toHaveAttribute("data-view", "dashboard");
    await expect(frame.main().getByRole("alert")).toHaveCount(0);
    // Once the fault is gone the page draws again.
    await frame.navigate("Profiles");
    await expect(frame.main().getByPlaceholder("Search profiles…")).toBeVisible();
  });
});

test.describe("a storage that refuses writes", () => {
  test("shows a lasting notice with the reason and clears it once a later change is saved", async ({
    page,
  }) => {
    await seedStores(page, { profiles: [makeProfile({ name: "Kept" })] });
    const frame = await new AppFrame(page).open();
    // Fill the origin's real quota with a filler item, as a large document would.
    await page.evaluate(() => {
      let size = 1 << 20;
      for (let i = 0; size >= 1; i++) {
        try {
          localStorage.setItem(`filler-${i}`, "x".repeat(size));
        } catch {
          size >>= 1;
        }
      }
    });
    await frame.navigate("Profiles");
    await frame.main().getByRole("button", { name: "Duplicate" }).click();
    const notice = page.getByRole("status").filter({ hasText: "aren't being saved" });
    await expect(notice).toHaveText(
      "Changes to your profiles aren't being saved: the storage is full. We'll try again at your next change.",
    );
    // It stays through other pages and further failed changes.
    await frame.navigate("Dashboard");
    await expect(notice).toBeVisible();

    await page.evaluate(() => {
      for (const key of Object.keys(localStorage))
        if (key.startsWith("filler-")) localStorage.removeItem(key);
    });
    await frame.navigate("Profiles");
    await expect(notice).toBeVisible();
    await frame.main().getByRole("button", { name: "Favorite" }).first().click();
    await expect(notice).toHaveCount(0);
    const names = await page.evaluate(() =>
      JSON.parse(localStorage.getItem("orvi.profiles")!).state.profiles.map(
        (p: { name: string }) => p.name,
      ),
    );
    expect(names).toEqual(["Kept (copy)", "Kept"]);
  });
});
