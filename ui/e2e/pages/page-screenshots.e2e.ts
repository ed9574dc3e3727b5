// Every page in both themes, with lived-in data, saved to the artefact folder for review.
import { test, expect, saveScreenshot } from "../support/fixtures";
import { AppFrame, collectPageErrors } from "../support/app";
import { installShell } from "../support/fake-shell";
import { makeProfile, seedStores } from "../support/stores";
import { newId } from "../../model";

for (const theme of ["dark", "light"] as const) {
  test(`every page in the ${theme} theme`, async ({ page }) => {
    await page.setViewportSize({ width: 1280, height: 800 });
    const errors = collectPageErrors(page);
    const developer = makeProfile({
      name: "Developer",
      favorite: true,
      config: {
        details: "Writing code · {time}",
        state: "CPU {cpu} · RAM {ram}",
        assets: {
          largeText: "Visual Studio Code",
          smallImage: "git",
          smallText: "{username}@{computer}",
        },
        buttons: [
          { label: "My GitHub", url: "https://github.com" },
          { label: "", url: "" },
        ],
      },
    });
    const gaming = makeProfile({
      name: "Gaming",
      config: {
        details: "Playing {steam.game}",
        state: "Ping {ping}",
        party: { enabled: true, size: 2, max: 5 },
      },
    });
    const focus = makeProfile({
      name: "Focus timer",
      config: { details: "Focus block", state: "Back soon", timestamps: { mode: "countdown" } },
    });
    const profiles = [developer, gaming, focus, makeProfile({ name: "Empty one" })];
    await seedStores(page, {
      profiles,
      editingId: developer.id,
      settings: {
        theme,
        accentColor: "#22d3ee",
        // Chosen for launch, but not connected at launch: the run is started by hand below.
        autoConnect: false,
        autoStartProfileId: gaming.id,
        automation: {
          schedulerEnabled: true,
          schedule: [
            {
              id: newId(),
              profileId: developer.id,
              start: "09:00",
              end: "17:00",
              label: "Working",
              enabled: true,
            },
            {
              id: newId(),
              profileId: gaming.id,
              start: "23:00",
              end: "08:00",
              label: "Sleeping",
              enabled: false,
            },
          ],
          processDetectionEnabled: true,
          processRules: [
            { id: newId(), processName: "explorer.exe", profileId: gaming.id, enabled: false },
          ],
        },
      },
    });
    await installShell(page, {
      processes: ["explorer.exe"],
      update: { version: "1.2.0", body: "Faster start." },
    });
    const frame = await new AppFrame(page).open();
    const main = frame.main();

    await main.getByRole("button", { name: 'Start "Developer"' }).click();
    await expect(main.getByText("Live now — Developer")).toBeVisible();

    for (const view of ["Dashboard", "Profiles", "Editor", "Automation", "Library", "Settings"]) {
      await frame.navigate(view);
      if (view === "Editor") await main.getByRole("button", { name: "Variables" }).click();
      if (view === "Automation") await expect(main.getByText("· running now")).toBeVisible();
      if (view === "Settings") {
        await main.getByRole("button", { name: "Check for updates" }).click();
        await expect(main.getByRole("button", { name: "Install 1.2.0" })).toBeVisible();
      }
      await saveScreenshot(page, `page-${view.toLowerCase()}-${theme}`);
      if (view === "Editor") {
        await main.evaluate((el) => el.scrollTo(0, el.scrollHeight));
        await saveScreenshot(page, `page-editor-lower-${theme}`);
      }
    }
    expect(errors).toEqual([]);
  });
}
