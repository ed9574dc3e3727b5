// Lists that grow with the user's data render what is on the screen: 500 profiles and 200
// process rules, walked by scrolling and by the keyboard as a user does.
import type { Locator, Page } from "@playwright/test";
import { test, expect, settle } from "../support/fixtures";
import { AppFrame } from "../support/app";
import { makeProfile, seedStores } from "../support/stores";
import { defaultSettings } from "../../model";

const stamp = (i: number) => new Date(Date.UTC(2026, 0, 1) - i * 60_000).toISOString();
const profiles = Array.from({ length: 500 }, (_, i) =>
  makeProfile({
    name: `Profile ${String(i).padStart(3, "0")}`,
    updatedAt: stamp(i),
    config: { details: `Playing game ${i}` },
  }),
);
const rules = Array.from({ length: 200 }, (_, i) => ({
  id: `rule-${i}`,
  processName: `game${String(i).padStart(3, "0")}`,
  profileId: profiles[i].id,
  enabled: true,
}));

async function open(page: Page, view: string): Promise<Locator> {
  await page.setViewportSize({ width: 1240, height: 800 });
  await seedStores(page, {
    profiles,
    settings: { automation: { ...defaultSettings.automation, processRules: rules } },
  });
  const frame = await new AppFrame(page).open();
  await frame.navigate(view);
  await settle(page);
  return frame.main();
}

const names = (cards: Locator) =>
  cards.evaluateAll((els) => els.map((el) => el.querySelector(".font-semibold")!.textContent!));
const scrollToEnd = (main: Locator) =>
  main.evaluate((el) => {
    el.scrollTop = el.scrollHeight;
  });

test("the Profiles page renders a screenful of its 500 cards, in order, down to the last", async ({
  page,
}) => {
  const main = await open(page, "Profiles");
  await expect(main.getByText("500 profiles", { exact: true })).toBeVisible();
  const cards = main.locator("[data-profile-id]");
  const shown = await names(cards);
  expect(shown.length).toBeGreaterThan(4);
  expect(shown.length).toBeLessThan(60);
  expect(shown.slice(0, 4)).toEqual(["Profile 000", "Profile 001", "Profile 002", "Profile 003"]);

  await scrollToEnd(main);
  await expect(cards.filter({ hasText: "Profile 499" })).toBeInViewport();
  const atEnd = await names(cards);
  expect(atEnd.length).toBeLessThan(60);
  // Consecutive profiles, the last one last.
  const first = Number(atEnd[0].slice(-3));
  expect(atEnd).toEqual(atEnd.map((_, i) => `Profile ${String(first + i).padStart(3, "0")}`));
  expect(atEnd.at(-1)).toBe("Profile 499");

  // A search narrows the window's list to what it finds.
  await main.getByLabel("Search profiles").fill("game 42");
  await main.evaluate((el) => (el.scrollTop = 0));
  expect(await names(cards)).toEqual(
    ["042", "420", "421", "422", "423", "424", "425", "426", "427", "428", "429"].map(
      (n) => `Profile ${n}`,
    ),
  );
});

test("Tab walks the Profiles cards past the screen's edge without skipping one", async ({
  page,
}) => {
  const main = await open(page, "Profiles");
  await main.getByLabel("Search profiles").focus();
  const walked: string[] = [];
  // Each card holds six stops (star, Start, Edit, Duplicate, Export, Delete): 30 cards' worth.
  for (let i = 0; i < 180; i++) {
    await page.keyboard.press("Tab");
    const card = await page.evaluate(
      () =>
        document.activeElement?.closest("[data-profile-id]")?.querySelector(".font-semibold")
          ?.textContent ?? null,
    );
    if (card && walked.at(-1) !== card) walked.push(card);
  }
  expect(walked.length).toBeGreaterThanOrEqual(29);
  expect(walked).toEqual(walked.map((_, i) => `Profile ${String(i).padStart(3, "0")}`));
  await expect(page.locator(":focus")).toBeInViewport();
});

test("the Automation page renders a screenful of its 200 rules, each list filled when opened", async ({
  page,
}) => {
  const main = await open(page, "Automation");
  const fields = main.getByPlaceholder(/^(app\.exe|firefox)$/);
  const count = await fields.count();
  expect(count).toBeGreaterThan(3);
  expect(count).toBeLessThan(40);
  await expect(fields.first()).toHaveValue("game000");

  // One entry per list until it is opened; all 500 profiles then.
  const lists = main.getByLabel("Switch to");
  expect(await lists.first().locator("option").count()).toBe(1);
  await lists.first().focus();
  await expect(lists.first().locator("option")).toHaveCount(500);
  await lists.first().selectOption({ label: "Profile 007" });
  expect(await lists.nth(1).locator("option").count()).toBe(1);

  await fields.first().fill("Code");
  await expect(fields.first()).toHaveValue("code");

  await scrollToEnd(main);
  await expect(main.locator("input[value='game199']")).toBeInViewport();
  const stored = await page.evaluate(
    () => JSON.parse(localStorage.getItem("orvi.settings")!).state.settings.automation.processRules,
  );
  expect(stored[0]).toMatchObject({ processName: "code", profileId: profiles[7].id });
  expect(stored.slice(1)).toEqual(rules.slice(1));
});
