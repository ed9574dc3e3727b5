// Shared Playwright fixtures: the built page served locally, no request leaving the machine,
// and screenshots written to the CI artefact folder.
import { test as base, expect, type Page } from "@playwright/test";
import { mkdirSync, existsSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { join } from "node:path";
import { startDistServer } from "./dist-server";

export const distDir =
  process.env.ORVI_UI_DIST ?? fileURLToPath(new URL("../../../dist", import.meta.url));
export const artifactsDir =
  process.env.ORVI_UI_ARTIFACTS ??
  fileURLToPath(new URL("../../../build/artifacts/ui", import.meta.url));

// The build settings the page was built with: config/settings.json under the same ORVI_*
// overrides the interface build reads.
const settingsFile = JSON.parse(
  readFileSync(fileURLToPath(new URL("../../../config/settings.json", import.meta.url)), "utf8"),
) as Record<string, string>;
export const builtSettings = {
  discordAppId: process.env.ORVI_DISCORD_APP_ID ?? settingsFile.discordAppId,
  discordWebHost: process.env.ORVI_DISCORD_WEB_HOST ?? settingsFile.discordWebHost,
  discordCdnHost: process.env.ORVI_DISCORD_CDN_HOST ?? settingsFile.discordCdnHost,
};

/**
 * Waits until the page stands still: no finite animation runs and nothing that motion moves
 * (its inline styles) or any page has changed place or look over a few frames in a row. The
 * pulse of the run-state dot and other endless animations do not count.
 */
export async function settle(page: Page): Promise<void> {
  await page.evaluate(
    () =>
      new Promise<void>((done) => {
        const look = () => {
          const moving = document
            .getAnimations()
            .some(
              (a) =>
                a.playState === "running" && a.effect?.getComputedTiming().iterations !== Infinity,
            );
          if (moving) return null;
          return [...document.querySelectorAll("[style], [data-view], [role='dialog']")]
            .map((el) => {
              const r = el.getBoundingClientRect();
              const s = getComputedStyle(el);
              return `${r.x},${r.y},${r.width},${r.height},${s.opacity},${s.transform}`;
            })
            .join("|");
        };
        let last = look();
        let still = 0;
        const next = () => {
          const now = look();
          still = now !== null && now === last ? still + 1 : 0;
          last = now;
          if (still >= 3) done();
          else requestAnimationFrame(next);
        };
        requestAnimationFrame(next);
      }),
  );
}

/** Waits until the page's own clock has passed the next whole second, and the page has drawn. */
export async function afterNextSecond(page: Page): Promise<void> {
  const boundary = await page.evaluate(() => Math.ceil(Date.now() / 1000) * 1000 + 1);
  await page.waitForFunction((t) => Date.now() > t, boundary);
  await settle(page);
}

/** Saves a screenshot of the page (or of one element) under the artefact folder. */
export async function saveScreenshot(page: Page, name: string, selector?: string): Promise<string> {
  mkdirSync(artifactsDir, { recursive: true });
  const path = join(artifactsDir, `${name}.png`);
  await settle(page);
  if (selector)
    await page.locator(selector).screenshot({ path, animations: "disabled", omitBackground: true });
  else await page.screenshot({ path, animations: "disabled", omitBackground: true });
  return path;
}

export const test = base.extend<object, { distUrl: string }>({
  distUrl: [
    // eslint-disable-next-line no-empty-pattern
    async ({}, provide) => {
      if (!existsSync(join(distDir, "index.html")))
        throw new Error(`no built interface in ${distDir}: run the interface build first`);
      const server = await startDistServer(distDir);
      await provide(server.url);
      await server.close();
    },
    { scope: "worker" },
  ],
  baseURL: async ({ distUrl }, provide) => provide(distUrl),
  context: async ({ context, distUrl }, provide) => {
    // Discord's web service and CDN are never reached from tests: other hosts fail at once.
    await context.route(
      (url) => !url.href.startsWith(distUrl),
      (route) => route.abort("blockedbyclient"),
    );
    await provide(context);
  },
});

export { expect };
