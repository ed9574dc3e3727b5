// Helpers for the page tests: the built-in Discord application id, the stand-in's Discord
// side, and a recorder of the texts an element shows over time.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import type { Locator, Page } from "@playwright/test";
import type { FakeShell } from "../support/fake-shell";

const settingsFile = JSON.parse(
  readFileSync(fileURLToPath(new URL("../../../config/settings.json", import.meta.url)), "utf8"),
) as Record<string, string>;

/** The id the page was built with (the same override the build reads). */
export const discordAppId = process.env.ORVI_DISCORD_APP_ID ?? settingsFile.discordAppId;

export interface FakeDiscord {
  connected: boolean;
  appId: string | null;
  activity: Record<string, unknown> | null;
}

export async function fakeDiscord(shell: FakeShell): Promise<FakeDiscord> {
  return (await shell.state()).discord as FakeDiscord;
}

/** Starts recording every text the first element matching `selector` shows from now on. */
export async function recordTexts(page: Page, selector: string): Promise<() => Promise<string[]>> {
  const key = `texts:${selector}`;
  await page.evaluate(
    ([k, sel]) => {
      const seen: string[] = [];
      (window as unknown as Record<string, string[]>)[k] = seen;
      const note = () => {
        const text = document.querySelector(sel)?.textContent ?? "";
        if (text && seen[seen.length - 1] !== text) seen.push(text);
      };
      new MutationObserver(note).observe(document.body, {
        childList: true,
        subtree: true,
        characterData: true,
      });
    },
    [key, selector] as const,
  );
  return () => page.evaluate((k) => (window as unknown as Record<string, string[]>)[k], key);
}

/** The card of one profile on the Profiles page. */
export function profileCard(main: Locator, name: string): Locator {
  return main
    .locator("[data-profile-id]")
    .filter({ has: main.page().getByText(name, { exact: true }) });
}
