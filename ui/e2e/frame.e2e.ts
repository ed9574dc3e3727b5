import { buildSettings } from "../build-settings";
import { test, expect, saveScreenshot, settle } from "./support/fixtures";
import { AppFrame, collectPageErrors } from "./support/app";
import { installShell } from "./support/fake-shell";
import { makeProfile, seedStores } from "./support/stores";

const navigationLabels = ["Dashboard", "Profiles", "Editor", "Automation", "Library", "Settings"];

const surfaceLook = (frame: AppFrame) =>
  frame.surface().evaluate((el) => {
    const s = getComputedStyle(el);
    return {
      radius: s.borderTopLeftRadius,
      border: s.borderTopColor,
      maximized: el.getAttribute("data-maximized"),
    };
  });

test.describe("outside the desktop shell", () => {
  test("shows the boot splash, then the frame, and starts up without a shell", async ({ page }) => {
    const errors = collectPageErrors(page);
    await page.addInitScript(() => {
      const seen: string[] = [];
      (window as unknown as { bootOrder: string[] }).bootOrder = seen;
      new MutationObserver(() => {
        for (const id of ["boot-splash", "app-ready"])
          if (document.querySelector(`[data-testid="${id}"]`) && !seen.includes(id)) seen.push(id);
      }).observe(document, { childList: true, subtree: true });
    });
    const frame = await new AppFrame(page).open();
    expect(
      await page.evaluate(() => (window as unknown as { bootOrder: string[] }).bootOrder),
    ).toEqual(["boot-splash", "app-ready"]);

    await expect(page).toHaveTitle(buildSettings.productName);
    await expect(page.locator("html")).toHaveAttribute("lang", "en");
    expect(await surfaceLook(frame)).toEqual({
      radius: "14px",
      border: "rgba(255, 255, 255, 0.09)",
      maximized: "false",
    });
    await expect(frame.runState()).toHaveText("Stopped");

    // The window buttons do nothing here, and nothing breaks.
    for (const label of ["Minimize", "Maximize", "Close"])
      await frame.titleBar().getByRole("button", { name: label }).click();
    await expect(frame.titleBar().getByRole("button", { name: "Maximize" })).toBeVisible();
    expect(await surfaceLook(frame)).toMatchObject({ radius: "14px", maximized: "false" });

    // The logo mark loads at its three sizes and cannot be dragged.
    const marks = await page.locator('img[src="/orvi-mark.png"]').evaluateAll((imgs) =>
      (imgs as HTMLImageElement[]).map((img) => ({
        w: img.getBoundingClientRect().width,
        loaded: img.naturalWidth,
        drag: img.draggable,
      })),
    );
    expect(marks).toEqual([
      { w: 16, loaded: 256, drag: false },
      { w: 36, loaded: 256, drag: false },
    ]);
    expect(errors).toEqual([]);
  });

  test("navigates between the six pages and moves the one active marker", async ({ page }) => {
    const frame = await new AppFrame(page).open();
    const rows = page.getByRole("navigation").getByRole("button");
    await expect(rows).toHaveText(navigationLabels);
    await expect(frame.currentPage()).toHaveAttribute("data-view", "dashboard");

    for (const label of [...navigationLabels.slice(1), "Dashboard"]) {
      await frame.navigate(label);
      await expect(frame.navButton(label)).toHaveAttribute("aria-current", "page");
      await expect(page.getByTestId("nav-active-marker")).toHaveCount(1);
      await expect(frame.navButton(label).getByTestId("nav-active-marker")).toHaveCount(1);
    }

    // The row of the current view changes nothing: the page is not built anew.
    await frame.navigate("Library");
    // A tall page scrolls inside the main column; the window never does.
    const main = frame.main();
    await expect.poll(() => main.evaluate((el) => el.scrollHeight > el.clientHeight)).toBe(true);
    await main.evaluate((el) => el.scrollBy(0, 400));
    expect(await main.evaluate((el) => el.scrollTop)).toBeGreaterThan(0);
    expect(
      await page.evaluate(() => [
        document.scrollingElement!.scrollTop,
        getComputedStyle(document.body).overflow,
      ]),
    ).toEqual([0, "hidden"]);
    expect((await frame.surface().boundingBox())!.height).toBe(720);
    await frame.currentPage().evaluate((el) => el.setAttribute("data-marked", "yes"));
    await frame.navButton("Library").click();
    await settle(page);
    await expect(frame.main().locator('[data-view="library"][data-marked="yes"]')).toHaveCount(1);
    // Another view replaces it with a fresh page.
    await frame.navigate("Settings");
    await frame.navigate("Library");
    await expect(frame.main().locator("[data-marked]")).toHaveCount(0);
  });

  test("draws the dark palette at load and the light one from the stored settings", async ({
    page,
  }) => {
    const rootLook = () =>
      page.evaluate(() => {
        const root = document.documentElement;
        const css = getComputedStyle(root);
        return {
          classes: root.className,
          background: css.getPropertyValue("--background").trim(),
          accent: css.getPropertyValue("--accent").trim(),
          ring: css.getPropertyValue("--ring").trim(),
          text: getComputedStyle(document.body).color,
        };
      });
    const frame = await new AppFrame(page).open();
    // Text cannot be selected, except in text fields.
    expect(await page.evaluate(() => getComputedStyle(document.body).userSelect)).toBe("none");
    await frame.navigate("Profiles");
    expect(
      await page
        .getByPlaceholder("Search profiles…")
        .evaluate((el) => getComputedStyle(el).userSelect),
    ).toBe("text");
    await frame.navigate("Dashboard");
    expect(await rootLook()).toEqual({
      classes: "dark",
      background: "240 14% 5%",
      accent: "247 88% 69%",
      ring: "247 88% 69%",
      text: "rgb(238, 238, 241)",
    });
    await saveScreenshot(page, "frame-dark");

    await seedStores(page, { settings: { theme: "light", accentColor: "#e11d48" } });
    await page.reload();
    await expect(frame.surface()).toBeVisible();
    expect(await rootLook()).toEqual({
      classes: "light",
      background: "240 20% 97%",
      accent: "347 77% 50%",
      ring: "347 77% 50%",
      text: "rgb(27, 27, 34)",
    });
    await expect(page.getByTestId("app-ready")).toBeVisible();
    await saveScreenshot(page, "frame-light");
  });
});

test.describe("inside the desktop shell", () => {
  test("squares the corners while maximised and brings them back on restore", async ({ page }) => {
    const shell = await installShell(page);
    const frame = await new AppFrame(page).open();
    const middle = frame.titleBar().getByRole("button", { name: /^(Maximize|Restore)$/ });
    await expect(middle).toHaveAccessibleName("Maximize");

    await middle.click();
    await expect(middle).toHaveAccessibleName("Restore");
    await expect
      .poll(() => surfaceLook(frame))
      .toEqual({ radius: "0px", border: "rgba(0, 0, 0, 0)", maximized: "true" });
    await saveScreenshot(page, "frame-maximized");

    await middle.click();
    await expect(middle).toHaveAccessibleName("Maximize");
    await expect
      .poll(() => surfaceLook(frame))
      .toMatchObject({ radius: "14px", maximized: "false" });

    // A resize made elsewhere (the window manager) is followed too.
    await page.evaluate(() => {
      const fake = (
        window as unknown as {
          __ORVI_FAKE__: { window: { maximized: boolean }; emit(e: string, p: unknown): void };
        }
      ).__ORVI_FAKE__;
      fake.window.maximized = true;
      fake.emit("window:resized", { width: 1920, height: 1080 });
    });
    await expect(middle).toHaveAccessibleName("Restore");

    const names = await shell.commandNames();
    // At start the shell takes the page's theme, beside the first look at the window.
    expect(names.filter((n) => n === "plugin:window|set_theme")).toHaveLength(1);
    const windowCalls = names.filter(
      (n) => n.startsWith("plugin:window|") && n !== "plugin:window|set_theme",
    );
    expect(windowCalls).toEqual([
      "plugin:window|is_maximized",
      "plugin:window|toggle_maximize",
      "plugin:window|is_maximized",
      "plugin:window|toggle_maximize",
      "plugin:window|is_maximized",
      "plugin:window|is_maximized",
    ]);
  });

  test("starts square when the window opens maximised", async ({ page }) => {
    await installShell(page, { maximized: true });
    const frame = await new AppFrame(page).open();
    await expect.poll(() => surfaceLook(frame)).toMatchObject({ radius: "0px", maximized: "true" });
    await expect(frame.titleBar().getByRole("button", { name: "Restore" })).toBeVisible();
  });

  test("window buttons and the drag region reach the window service", async ({ page }) => {
    const shell = await installShell(page);
    const frame = await new AppFrame(page).open();
    const windowCalls = async () =>
      (await shell.commandNames()).filter(
        (n) => n !== "plugin:window|is_maximized" && n.startsWith("plugin:window|"),
      );

    await frame.titleBar().getByRole("button", { name: "Minimize" }).click();
    await frame.titleBar().getByRole("button", { name: "Close" }).click();
    await expect
      .poll(windowCalls)
      .toEqual(["plugin:window|set_theme", "plugin:window|minimize", "plugin:window|close"]);

    // A press on the bar starts a move; on its buttons, the sidebar or with the right button it does not.
    await frame
      .titleBar()
      .getByText(buildSettings.productName)
      .dispatchEvent("mousedown", { button: 0 });
    await frame
      .titleBar()
      .getByRole("button", { name: "Minimize" })
      .dispatchEvent("mousedown", { button: 0 });
    await frame.titleBar().dispatchEvent("mousedown", { button: 2 });
    await frame.navButton("Profiles").dispatchEvent("mousedown", { button: 0 });
    await expect
      .poll(windowCalls)
      .toEqual([
        "plugin:window|set_theme",
        "plugin:window|minimize",
        "plugin:window|close",
        "plugin:window|start_dragging",
      ]);
  });

  test("the tray's switch-profile event opens the dialog over any page, and a row starts that profile", async ({
    page,
  }) => {
    const older = makeProfile({
      name: "Coding",
      updatedAt: "2026-01-01T10:00:00.000Z",
      config: { details: "Writing code · {time}" },
    });
    const favourite = makeProfile({
      name: "Chill",
      favorite: true,
      updatedAt: "2025-06-01T10:00:00.000Z",
      config: { state: "Relaxing" },
    });
    const newer = makeProfile({
      name: "Gaming",
      updatedAt: "2026-02-01T10:00:00.000Z",
      config: { details: "Ranked" },
    });
    await seedStores(page, { profiles: [newer, older, favourite] });
    const shell = await installShell(page);
    const frame = await new AppFrame(page).open();
    await frame.navigate("Settings");
    await expect.poll(() => shell.listenerCount("tray:switch-profile")).toBe(1);
    await expect(frame.switchDialog()).toHaveCount(0);

    await shell.emit("tray:switch-profile");
    const dialog = frame.switchDialog();
    await expect(dialog).toBeVisible();
    await expect(dialog).toHaveAccessibleDescription("Pick the presence to broadcast.");
    const rows = dialog.locator("button:not([aria-label])");
    await expect(rows).toHaveText([
      /^Chill\s*Empty presence$/,
      /^Gaming\s*Ranked$/,
      /^Coding\s*Writing code · \{time\}$/,
    ]);
    await saveScreenshot(page, "switch-dialog");

    await page.keyboard.press("Escape");
    await expect(dialog).toHaveCount(0);
    expect(await shell.commandNames()).not.toContain("discord_connect");

    await shell.emit("tray:switch-profile");
    await rows.filter({ hasText: "Gaming" }).click();
    await expect(dialog).toHaveCount(0);
    await expect(frame.runState()).toHaveText("Running");
    await expect(frame.navButton("Settings")).toHaveAttribute("aria-current", "page");
    await expect
      .poll(async () => (await shell.state()).discord.activity)
      .toMatchObject({ details: "Ranked" });

    // The live profile is marked in the dialog.
    await shell.emit("tray:switch-profile");
    await expect(
      dialog.locator("button", { hasText: "Gaming" }).getByText("live", { exact: true }),
    ).toBeVisible();
  });

  test("the dialog says so when there are no profiles", async ({ page }) => {
    const shell = await installShell(page);
    const frame = await new AppFrame(page).open();
    await expect.poll(() => shell.listenerCount("tray:switch-profile")).toBe(1);
    await shell.emit("tray:switch-profile");
    await expect(frame.switchDialog().getByText("No profiles yet.", { exact: true })).toBeVisible();
    await frame.switchDialog().getByRole("button", { name: "Close" }).click();
    await expect(frame.switchDialog()).toHaveCount(0);
  });
});
