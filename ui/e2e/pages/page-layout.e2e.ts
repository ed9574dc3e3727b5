// The pages' breakpoints follow the window width: cards stack, pair up or line up in three.
import type { Locator } from "@playwright/test";
import { test, expect, settle } from "../support/fixtures";
import { AppFrame } from "../support/app";
import { makeProfile, seedStores } from "../support/stores";

/** How many distinct columns the boxes stand in, and whether each row's boxes are equally tall. */
async function columns(boxes: Locator): Promise<{ count: number; evenRows: boolean }> {
  const rects = await boxes.evaluateAll((els) =>
    els.map((el) => el.getBoundingClientRect().toJSON() as DOMRect),
  );
  const lefts = new Set(rects.map((r) => Math.round(r.left)));
  const rows = new Map<number, number[]>();
  for (const r of rects)
    rows.set(Math.round(r.top), [...(rows.get(Math.round(r.top)) ?? []), Math.round(r.height)]);
  const evenRows = [...rows.values()].every((heights) => heights.every((h) => h === heights[0]));
  return { count: lefts.size, evenRows };
}

const cases: [string, string, number, number][] = [
  // page, what to measure, window width, columns
  ["Dashboard", "status", 1023, 1],
  ["Dashboard", "status", 1024, 2],
  ["Profiles", "profiles", 767, 1],
  ["Profiles", "profiles", 768, 2],
  ["Library", "templates", 639, 1],
  ["Library", "templates", 640, 2],
  ["Library", "templates", 1023, 2],
  ["Library", "templates", 1024, 3],
  ["Settings", "settings", 1023, 1],
  ["Settings", "settings", 1024, 2],
  ["Editor", "editor", 1279, 1],
  ["Editor", "editor", 1280, 2],
];

const boxesOf = (main: Locator, what: string): Locator => {
  switch (what) {
    case "status":
      return main
        .locator(".glass")
        .filter({ has: main.page().getByText(/^(RPC Status|Discord Connection)$/) });
    case "profiles":
      return main.locator("[data-profile-id]");
    case "templates":
      return main.locator("[data-template]");
    case "settings":
      return main.locator(".glass");
    default:
      // The form column and the preview card.
      return main
        .locator(".glass")
        .filter({ has: main.page().getByText(/^(General|Live preview)$/) });
  }
};

for (const [view, what, width, expected] of cases) {
  test(`${view} at ${width} px shows ${expected} column(s)`, async ({ page }) => {
    await page.setViewportSize({ width, height: 900 });
    await seedStores(page, {
      profiles: [makeProfile({ name: "One" }), makeProfile({ name: "Two" })],
    });
    const frame = await new AppFrame(page).open();
    if (view !== "Dashboard") await frame.navigate(view);
    const boxes = boxesOf(frame.main(), what);
    await expect(boxes.first()).toBeVisible();
    await settle(page);
    const found = await columns(boxes);
    expect(found.count).toBe(expected);
    if (what === "status" || what === "templates") expect(found.evenRows).toBe(true);
    if (what === "editor" && expected === 2) {
      const preview = await boxes.nth(1).boundingBox();
      expect(Math.round(preview!.width)).toBe(360);
    }
  });
}
