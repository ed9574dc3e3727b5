import { buildSettings } from "../../build-settings";
import { readFileSync } from "node:fs";
import { test, expect, saveScreenshot } from "../support/fixtures";
import { AppFrame, collectPageErrors } from "../support/app";
import { installShell } from "../support/fake-shell";
import { makeProfile, seedStores } from "../support/stores";
import { exportProfileJson, newId } from "../../model";
import { discordAppId, fakeDiscord, profileCard, recordTexts } from "./pages-kit";

test.describe("inside the stand-in shell", () => {
  test("create, edit with a live preview, start, edit live, pause, resume and stop", async ({
    page,
  }) => {
    const errors = collectPageErrors(page);
    const shell = await installShell(page);
    const frame = await new AppFrame(page).open();
    const main = frame.main();

    await frame.navigate("Profiles");
    await expect(main.getByText("0 profiles")).toBeVisible();
    await main.getByRole("button", { name: "New profile" }).click();
    await expect(frame.pageHeading()).toHaveText("Editor");
    const name = main.getByLabel("Profile name");
    await expect(name).toHaveValue("New Profile");

    const preview = main.getByTestId("presence-preview");
    await name.fill("Main road");
    await main.getByLabel("Details (first line)").fill("CPU {cpu}");
    await main.getByLabel("State (second line)").fill("Testing");
    await main.getByRole("switch", { name: "Party" }).click();
    await main.getByLabel("Party max").fill("4");
    await expect(preview).toContainText("Main road");
    await expect(preview).toContainText("CPU 13%");
    await expect(preview).toContainText("Testing (1 of 4)");
    await main.getByLabel("Button 1 label").fill("Site");
    await main.getByLabel("Button 1 URL").fill("https://example.org");
    await expect(preview.getByText("Site", { exact: true })).toBeVisible();

    await main.getByRole("button", { name: "Start this profile" }).click();
    await expect
      .poll(() => fakeDiscord(shell))
      .toMatchObject({
        connected: true,
        appId: discordAppId,
        activity: {
          details: "CPU 13%",
          state: "Testing",
          partySize: 1,
          partyMax: 4,
          buttons: [{ label: "Site", url: "https://example.org" }],
          endTimestamp: null,
        },
      });
    await expect(frame.runState()).toHaveText("Running");

    await frame.navigate("Dashboard");
    await expect(main.getByText("Running", { exact: true })).toBeVisible();
    await expect(main.getByText("Connected", { exact: true })).toBeVisible();
    await expect(main.getByText(`App ${discordAppId}`)).toBeVisible();
    await expect(main.getByText("Live now — Main road")).toBeVisible();
    await expect(main.getByText("broadcasting")).toBeVisible();
    await expect(main.getByTestId("presence-preview")).toContainText("CPU 13%");

    // An edit of the live profile reaches Discord at the next tick.
    await frame.navigate("Editor");
    await main.getByLabel("State (second line)").fill("Edited live");
    await expect.poll(async () => (await fakeDiscord(shell)).activity?.state).toBe("Edited live");

    await frame.navigate("Dashboard");
    await main.getByRole("button", { name: "Pause" }).click();
    await expect(main.getByText("Paused — Main road")).toBeVisible();
    await expect(main.getByRole("button", { name: "Resume" })).toBeVisible();
    await expect(main.getByText("Connected", { exact: true })).toBeVisible();
    await expect.poll(() => fakeDiscord(shell)).toMatchObject({ connected: true, activity: null });

    await main.getByRole("button", { name: "Resume" }).click();
    await expect(main.getByText("Live now — Main road")).toBeVisible();
    await expect.poll(async () => (await fakeDiscord(shell)).activity?.state).toBe("Edited live");

    await main.getByRole("button", { name: "Stop" }).click();
    await expect(main.getByText("Stopped", { exact: true })).toBeVisible();
    await expect(main.getByText("Nothing live yet")).toBeVisible();
    await expect(main.getByRole("button", { name: 'Start "Main road"' })).toBeEnabled();
    await expect.poll(() => fakeDiscord(shell)).toMatchObject({ connected: false, activity: null });
    // The variables' own look-ups go on beside the run; only Discord's commands are in order.
    const names = (await shell.commandNames()).filter((name) => name.startsWith("discord_"));
    expect(names.slice(-2)).toEqual(["discord_clear_activity", "discord_disconnect"]);
    expect(errors).toEqual([]);
  });

  test("exports a file byte for byte and imports files, showing what is wrong with a bad one", async ({
    page,
  }) => {
    const source = makeProfile({
      name: "My Profile #2",
      favorite: true,
      applicationId: "77",
      config: { details: "Café {time}", animation: { frames: [{ image: "a" }] } },
    });
    await seedStores(page, { profiles: [source] });
    await installShell(page);
    const frame = await new AppFrame(page).open();
    const main = frame.main();
    await frame.navigate("Profiles");

    const [download] = await Promise.all([
      page.waitForEvent("download"),
      profileCard(main, "My Profile #2").getByRole("button", { name: "Export" }).click(),
    ]);
    expect(download.suggestedFilename()).toBe("my-profile-2.orvi.json");
    const saved = readFileSync((await download.path())!, "utf8");
    expect(saved).toBe(exportProfileJson(source));

    const picker = main.getByTestId("import-file");
    const file = (text: string) => ({
      name: "x.orvi.json",
      mimeType: "application/json",
      buffer: Buffer.from(text),
    });
    await picker.setInputFiles(file("not json"));
    await expect(main.getByText("That file isn't valid JSON.")).toBeVisible();

    await picker.setInputFiles(file(saved.replace('"My Profile #2"', '"Imported"')));
    await expect(main.getByText("That file isn't valid JSON.")).toHaveCount(0);
    await expect(main.getByText("2 profiles")).toBeVisible();
    await expect(profileCard(main, "Imported")).toContainText("Café {time}");
    await expect(main.locator("[data-profile-id]")).toHaveText([/My Profile #2/, /Imported/]);
  });

  test("makes a profile from a template and opens it in the editor", async ({ page }) => {
    await installShell(page);
    const frame = await new AppFrame(page).open();
    const main = frame.main();
    await frame.navigate("Library");
    await expect(main.getByRole("button", { name: "Use template" })).toHaveCount(16);
    await main
      .locator('[data-template="gaming"]')
      .getByRole("button", { name: "Use template" })
      .click();

    await expect(frame.pageHeading()).toHaveText("Editor");
    await expect(main.getByLabel("Profile name")).toHaveValue("Gaming");
    await expect(main.getByLabel("Details (first line)")).toHaveValue("Playing {steam.game}");
    await expect(main.getByRole("switch", { name: "Party" })).toBeChecked();
    await expect(main.getByTestId("presence-preview")).toContainText("(1 of 5)");
    await frame.navigate("Profiles");
    await expect(main.getByText("1 profile", { exact: true })).toBeVisible();
    await expect(profileCard(main, "Gaming")).toContainText("Playing {steam.game}");
  });

  test("a process rule switches the live profile", async ({ page }) => {
    const manual = makeProfile({ name: "Manual", config: { details: "By hand" } });
    const coding = makeProfile({ name: "Coding", config: { details: "In the editor" } });
    await seedStores(page, {
      profiles: [manual, coding],
      settings: {
        automation: {
          schedulerEnabled: false,
          schedule: [],
          processDetectionEnabled: true,
          processRules: [
            { id: newId(), processName: "code.exe", profileId: coding.id, enabled: true },
          ],
        },
      },
    });
    const shell = await installShell(page, { processes: ["explorer.exe", "Code.exe"] });
    const frame = await new AppFrame(page).open();
    const main = frame.main();

    await frame.navigate("Automation");
    await expect(main.getByText("· running now")).toBeVisible();
    await expect(main.getByPlaceholder("app.exe")).toHaveValue("code.exe");

    await frame.navigate("Dashboard");
    await main.getByRole("button", { name: 'Start "Manual"' }).click();
    await expect(main.getByText("Live now — Coding")).toBeVisible();
    await expect(main.getByText("via process")).toBeVisible();
    await expect
      .poll(async () => (await fakeDiscord(shell)).activity?.details)
      .toBe("In the editor");
    await saveScreenshot(page, "pages-dashboard-automation-switch");
  });

  test("finds an update, downloads it with progress and installs it", async ({ page }) => {
    const shell = await installShell(page, {
      update: {
        version: "1.2.0",
        body: "Faster start.",
        chunks: [250, 250, 500],
        chunkDelayMs: 200,
      },
    });
    const frame = await new AppFrame(page).open();
    const main = frame.main();
    await frame.navigate("Settings");
    await expect(main.getByText(`v${buildSettings.version}`)).toBeVisible();

    await main.getByRole("button", { name: "Check for updates" }).click();
    await expect(main.getByRole("status")).toHaveText("Version 1.2.0 is available. Faster start.");
    const texts = await recordTexts(page, '[role="status"]');
    await main.getByRole("button", { name: "Install 1.2.0" }).click();
    // Every step is in the recorded texts below; the poll here need not catch one.
    await expect(main.getByRole("status")).toHaveText(/^Downloading… \d+%$/);
    await expect(main.getByRole("button", { name: "Check for updates" })).toBeDisabled();
    await expect(main.getByRole("status")).toHaveText("Downloading… 100%");
    await expect(main.getByRole("progressbar").locator("div")).toHaveAttribute(
      "style",
      /width: 100%/,
    );
    await saveScreenshot(page, "pages-settings-update-downloading");

    expect(await texts()).toEqual([
      "Downloading… 0%",
      "Downloading… 25%",
      "Downloading… 50%",
      "Downloading… 100%",
    ]);
    // Installed: the shell was asked to restart into the new version.
    await expect.poll(() => shell.commandNames()).toContain("plugin:process|restart");
    const names = await shell.commandNames();
    expect(names.indexOf("plugin:updater|download_and_install")).toBeLessThan(
      names.indexOf("plugin:process|restart"),
    );
  });
});

test.describe("settings inside the stand-in shell", () => {
  test("apply the theme at once, turn start at sign-in on through the shell, survive a reload and quit", async ({
    page,
  }) => {
    const shell = await installShell(page);
    const frame = await new AppFrame(page).open();
    const main = frame.main();
    await frame.navigate("Settings");

    await main.getByLabel("Theme").selectOption("light");
    await expect(page.locator("html")).toHaveClass("light");
    await main.getByRole("button", { name: "Accent #f472b6" }).click();
    await expect(page.locator("html")).toHaveCSS("--accent", "329 86% 70%");
    await main.getByRole("switch", { name: "Launch on startup" }).click();
    await expect.poll(async () => (await shell.state()).autostartEnabled).toBe(true);

    await page.reload();
    await frame.navigate("Settings");
    await expect(page.locator("html")).toHaveClass("light");
    await expect(main.getByRole("switch", { name: "Launch on startup" })).toBeChecked();
    await expect(main.getByRole("button", { name: "Accent #f472b6" })).toHaveAttribute(
      "aria-pressed",
      "true",
    );

    await main.getByRole("switch", { name: "Launch on startup" }).click();
    await expect.poll(async () => (await shell.state()).autostartEnabled).toBe(false);
    await main.getByRole("button", { name: "Quit app" }).click();
    await expect.poll(() => shell.commandNames()).toContain("quit_app");
  });
});

test.describe("in a plain browser", () => {
  test("a start ends in the error state, updates are never offered and Quit app is absent", async ({
    page,
  }) => {
    await seedStores(page, { profiles: [makeProfile({ name: "Solo" })] });
    const frame = await new AppFrame(page).open();
    const main = frame.main();
    await main.getByRole("button", { name: 'Start "Solo"' }).click();
    await expect(main.getByText("Error", { exact: true })).toBeVisible();
    await expect(main.getByText("Idle", { exact: true })).toBeVisible();

    await frame.navigate("Settings");
    await expect(main.getByRole("button", { name: "Quit app" })).toHaveCount(0);
    await main.getByRole("button", { name: "Check for updates" }).click();
    await expect(main.getByRole("status")).toHaveText("You're on the latest version.");
  });
});
