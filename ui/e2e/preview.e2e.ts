import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { Locator, Page } from "@playwright/test";
import {
  afterNextSecond,
  builtSettings,
  distDir,
  expect,
  saveScreenshot,
  test,
} from "./support/fixtures";
import { AppFrame } from "./support/app";
import { FakeShell, installShell } from "./support/fake-shell";
import { makeProfile, seedStores } from "./support/stores";

const appId = builtSettings.discordAppId;
const webBase = `https://${builtSettings.discordWebHost}/api/v10/oauth2/applications/${appId}`;
const cdnAssets = `https://${builtSettings.discordCdnHost}/app-assets/${appId}/`;

const style = (locator: Locator, property: string) =>
  locator.evaluate((el, p) => getComputedStyle(el).getPropertyValue(p), property);

/** Starts a profile from the tray's switch dialog and returns the Dashboard's preview card. */
async function startFromTray(page: Page, frame: AppFrame, name: string): Promise<Locator> {
  const shell = new FakeShell(page);
  // The frame listens only once it is ready; an event sent before then reaches no one.
  await expect.poll(() => shell.listenerCount("tray:switch-profile")).toBe(1);
  await shell.emit("tray:switch-profile");
  await frame.switchDialog().locator("button", { hasText: name }).click();
  await expect(frame.runState()).toHaveText("Running");
  return page.getByTestId("presence-preview");
}

test("the preview card draws the live profile as Discord would, in fixed colours under both themes", async ({
  page,
}) => {
  const mark = readFileSync(join(distDir, "orvi-mark.png"));
  await page.route(`${cdnAssets}**`, (route) =>
    route.fulfill({ contentType: "image/png", body: mark }),
  );
  await installShell(page, {
    http: {
      [`${webBase}/rpc`]: { status: 200, body: { id: appId, name: "Orvi Test App" } },
      [`${webBase}/assets`]: {
        status: 200,
        body: [
          { id: "101", name: "Hero" },
          { id: "202", name: "badge" },
        ],
      },
    },
  });
  await seedStores(page, {
    profiles: [
      makeProfile({
        name: "Coding",
        config: {
          details: "Writing the frame",
          state: "In a call",
          party: { enabled: true, size: 2, max: 5 },
          assets: {
            largeImage: " hero ",
            largeText: "Big tooltip",
            smallImage: "BADGE",
            smallText: "Small tooltip",
          },
          buttons: [
            { label: "Website", url: "https://orvi.example" },
            { label: "No link", url: " " },
          ],
        },
      }),
    ],
  });
  const frame = await new AppFrame(page).open();
  const card = await startFromTray(page, frame, "Coding");

  await expect(card).toBeVisible();
  await expect(card.locator("> div").first()).toHaveText("Playing");
  await expect(card).toContainText("Orvi Test App");
  await expect(card).toContainText("Writing the frame");
  await expect(card).toContainText("In a call (2 of 5)");
  await expect(card.getByText("No link")).toHaveCount(0);

  // The timer runs while live.
  const timer = card.getByTestId("preview-timer");
  await expect(timer).toHaveText(/^0:0\d$/);
  const first = await timer.textContent();
  await expect(timer).not.toHaveText(first!);

  // Images come from the application's assets, looked up case-blind by key.
  const large = card.getByTestId("preview-large-image");
  await expect(large).toHaveAttribute("title", "Big tooltip");
  await expect(large.locator("img")).toHaveAttribute("src", `${cdnAssets}101.png`);
  await expect
    .poll(() => large.locator("img").evaluate((img) => (img as HTMLImageElement).naturalWidth))
    .toBe(256);
  const small = card.getByTestId("preview-small-image");
  await expect(small).toHaveAttribute("title", "Small tooltip");
  await expect(small.locator("img")).toHaveAttribute("src", `${cdnAssets}202.png`);

  // Fixed colours and measures.
  const box = (await card.boundingBox())!;
  expect(box.width).toBeLessThanOrEqual(300);
  expect(await style(card, "background-color")).toBe("rgb(17, 18, 20)");
  expect(await style(card, "border-top-left-radius")).toBe("12px");
  const largeBox = (await large.boundingBox())!;
  const smallBox = (await small.boundingBox())!;
  expect([largeBox.width, largeBox.height, smallBox.width]).toEqual([60, 60, 20]);
  expect([
    smallBox.x + smallBox.width - (largeBox.x + largeBox.width),
    smallBox.y + smallBox.height - (largeBox.y + largeBox.height),
  ]).toEqual([4, 4]);
  const button = card.getByText("Website", { exact: true });
  await expect(button).toHaveAttribute("title", "https://orvi.example");
  expect(await style(button, "background-color")).toBe("rgb(78, 80, 88)");
  await button.hover();
  await expect.poll(() => style(button, "background-color")).toBe("rgb(109, 111, 120)");
  await page.mouse.move(0, 400);
  await saveScreenshot(page, "preview-dark", '[data-testid="presence-preview"]');
  await saveScreenshot(page, "dashboard-live-dark");

  // Under the light theme the card keeps its own colours.
  await frame.navigate("Settings");
  await page.getByRole("combobox", { name: "Theme" }).selectOption("light");
  await expect(page.locator("html")).toHaveClass("light");
  await frame.navigate("Dashboard");
  await expect(card).toBeVisible();
  expect(await style(card, "background-color")).toBe("rgb(17, 18, 20)");
  expect(await style(card.getByText("Orvi Test App"), "color")).toBe("rgb(255, 255, 255)");
  await page.mouse.move(0, 400);
  await saveScreenshot(page, "preview-light", '[data-testid="presence-preview"]');
  await saveScreenshot(page, "dashboard-live-light");

  // Paused, the card's clock stands still.
  await page.getByRole("button", { name: "Pause" }).click();
  await expect(frame.runState()).toHaveText("Paused");
  const frozen = await timer.textContent();
  await afterNextSecond(page);
  await afterNextSecond(page);
  await expect(timer).toHaveText(frozen!);
});

test("a failed look-up falls back to the profile's name and an empty image slot", async ({
  page,
}) => {
  await installShell(page); // every look-up answers 404
  await seedStores(page, {
    profiles: [
      makeProfile({
        name: "Reading",
        config: { assets: { largeImage: "cover", largeText: "", smallImage: "", smallText: "" } },
      }),
    ],
  });
  const frame = await new AppFrame(page).open();
  const card = await startFromTray(page, frame, "Reading");
  await expect(card).toContainText("Reading");
  await expect(card.getByTestId("preview-large-image").locator("img")).toHaveCount(0);
  await expect(card.getByTestId("preview-large-image").locator("svg")).toBeVisible();
  await expect(card.getByTestId("preview-small-image")).toHaveCount(0);
});

test.describe("the kit's buttons in a real browser", () => {
  test("size, disabled look, hover rise and border follow the glass button rules", async ({
    page,
  }) => {
    const frame = await new AppFrame(page).open();
    const start = page.getByRole("button", { name: "No profiles yet" });
    await expect(start).toBeDisabled();
    expect(await style(start, "height")).toBe("32px");
    expect(await style(start, "opacity")).toBe("0.45");
    expect(await style(start, "pointer-events")).toBe("none");
    expect(await style(start, "border-top-left-radius")).toBe("12px");

    const choose = page.getByRole("button", { name: "Choose a profile" });
    expect(await style(choose, "transform")).toBe("none");
    await choose.hover();
    await expect.poll(() => style(choose, "transform")).toBe("matrix(1, 0, 0, 1, 0, -1)");
    await expect.poll(() => style(choose, "border-top-color")).toBe("rgba(255, 255, 255, 0.22)");
    expect(await choose.evaluate((el) => getComputedStyle(el, "::before").transform)).not.toBe(
      "none",
    );
    await choose.click();
    await expect(frame.currentPage()).toHaveAttribute("data-view", "profiles");
  });

  test("with reduced motion the transitions take 1 ms and the hover rise is dropped", async ({
    page,
  }) => {
    await page.emulateMedia({ reducedMotion: "reduce" });
    await new AppFrame(page).open();
    const choose = page.getByRole("button", { name: "Choose a profile" });
    expect(await style(choose, "transition-duration")).toMatch(/^0\.001s(, 0\.001s)*$/);
    expect(await style(choose, "transition-property")).toBe(
      "transform, box-shadow, border-color, background-color",
    );
    await choose.hover();
    await expect.poll(() => style(choose, "border-top-color")).toBe("rgba(255, 255, 255, 0.22)");
    expect(await style(choose, "transform")).toBe("none");
  });
});
