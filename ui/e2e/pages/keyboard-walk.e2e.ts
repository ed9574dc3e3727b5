// The keyboard alone on the pages with the most controls: Tab from the page's heading reaches
// every enabled control of the page, each shows a focus mark that it lacks without the focus,
// and keys that only act (Space on a chip) move nothing else.
import type { Page } from "@playwright/test";
import { test, expect, settle } from "../support/fixtures";
import { AppFrame } from "../support/app";
import { installShell } from "../support/fake-shell";
import { makeProfile, seedStores } from "../support/stores";

// What a control looks like in the places a focus mark is drawn.
const markOf = (el: Element) => {
  const s = getComputedStyle(el);
  return [s.outlineStyle, s.outlineWidth, s.outlineColor, s.boxShadow].join(" | ");
};

/** Every enabled control in the main column, described as the walk names it. */
async function controls(page: Page): Promise<string[]> {
  return page.evaluate(() =>
    [
      ...document.querySelectorAll<HTMLElement>(
        "main :is(button, input, select, textarea, a[href], [tabindex='0'])",
      ),
    ]
      .filter(
        (el) =>
          !(el as HTMLButtonElement).disabled &&
          el.getClientRects().length > 0 &&
          getComputedStyle(el).visibility !== "hidden",
      )
      .map((el, i) => (el.dataset.walk = String(i))),
  );
}

/** Tabs from the heading until the focus leaves the main column: what it reached, with marks. */
async function walk(page: Page): Promise<Map<string, string>> {
  await page.getByRole("main").getByRole("heading", { level: 1 }).focus();
  const reached = new Map<string, string>();
  let last: string | null = null;
  for (let i = 0; i < 200; i++) {
    await page.keyboard.press("Tab");
    const focused = await page.evaluateHandle(() => document.activeElement!);
    const id = await focused.evaluate((el) =>
      el.closest("main") ? ((el as HTMLElement).dataset.walk ?? el.outerHTML.slice(0, 80)) : null,
    );
    // A time field takes a Tab for each of its parts.
    if (id !== null && id === last) continue;
    if (id === null || reached.has(id)) break;
    last = id;
    // Transitions of the mark end before it is read.
    await settle(page);
    reached.set(id, await focused.evaluate(markOf));
  }
  return reached;
}

async function idleMarks(page: Page, ids: string[]): Promise<Map<string, string>> {
  await page.getByRole("main").getByRole("heading", { level: 1 }).focus();
  await settle(page);
  const marks = new Map<string, string>();
  for (const id of ids) marks.set(id, await page.locator(`[data-walk="${id}"]`).evaluate(markOf));
  return marks;
}

const everything = () => {
  const other = makeProfile({ name: "Other" });
  const profile = makeProfile({
    name: "Walk",
    config: {
      buttons: [{ label: "Site", url: "https://example.com" }],
      party: { enabled: true, size: 1, max: 4 },
      animation: { enabled: true, frames: [{ image: "a" }, { image: "b" }], intervalSeconds: 5 },
    },
  });
  return {
    profiles: [profile, other],
    editingId: profile.id,
    settings: {
      autoConnect: false,
      automation: {
        schedulerEnabled: true,
        schedule: [
          {
            id: "s1",
            profileId: other.id,
            start: "09:00",
            end: "17:00",
            label: "Work",
            enabled: true,
          },
        ],
        processDetectionEnabled: true,
        processRules: [{ id: "r1", processName: "code", profileId: other.id, enabled: true }],
      },
    },
  };
};

for (const view of ["Editor", "Automation", "Library", "Settings"])
  test(`on the ${view} page Tab reaches every control and each shows its focus`, async ({
    page,
  }) => {
    await seedStores(page, everything());
    await installShell(page);
    const frame = await new AppFrame(page).open();
    await frame.navigate(view);
    if (view === "Editor") await frame.main().getByRole("button", { name: "Variables" }).click();
    await settle(page);
    const all = await controls(page);
    const reached = await walk(page);
    expect([...reached.keys()].sort(), "reached by Tab, in any order").toEqual([...all].sort());
    const idle = await idleMarks(page, all);
    const unmarked = all.filter((id) => reached.get(id) === idle.get(id));
    const html = await Promise.all(
      unmarked.map((id) =>
        page.locator(`[data-walk="${id}"]`).evaluate((el) => el.outerHTML.slice(0, 120)),
      ),
    );
    expect(html, "controls that look the same with and without the focus").toEqual([]);
  });

test("Space on a variable chip copies it without scrolling the page", async ({ page }) => {
  await seedStores(page, everything());
  await installShell(page);
  const frame = await new AppFrame(page).open();
  await frame.navigate("Editor");
  await frame.main().getByRole("button", { name: "Variables" }).click();
  const chip = frame.main().getByRole("button", { name: "{time}" });
  await chip.focus();
  const scrolled = () =>
    page.evaluate(() =>
      [document.scrollingElement!, ...document.querySelectorAll("body *")]
        .map((el) => el.scrollTop)
        .join(),
    );
  const before = await scrolled();
  await page.keyboard.press("Space");
  await settle(page);
  expect(await scrolled()).toBe(before);
});
