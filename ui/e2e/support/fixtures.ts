// Shared Playwright fixtures: the built page served locally, no request leaving the machine,
// and screenshots written to the CI artefact folder.
import { test as base, expect, type Page } from "@playwright/test";
import { mkdirSync, existsSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { join } from "node:path";
import { startDistServer } from "./dist-server";

export const distDir = process.env.ORVI_UI_DIST ?? fileURLToPath(new URL("../../../dist", import.meta.url));
export const artifactsDir =
  process.env.ORVI_UI_ARTIFACTS ?? fileURLToPath(new URL("../../../build/artifacts/ui", import.meta.url));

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

/** Saves a screenshot of the page (or of one element) under the artefact folder. */
export async function saveScreenshot(page: Page, name: string, selector?: string): Promise<string> {
  mkdirSync(artifactsDir, { recursive: true });
  const path = join(artifactsDir, `${name}.png`);
  await page.waitForTimeout(450); // let the entrance motions (at most 0.4 s) settle
  if (selector) await page.locator(selector).screenshot({ path, animations: "disabled", omitBackground: true });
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
