// Shared Playwright fixtures: the built page served locally, no request leaving the machine,
// and screenshots written to the CI artefact folder.
import { test as base, expect, type Page } from "@playwright/test";
import { mkdirSync, existsSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { join } from "node:path";
import { startDistServer } from "./dist-server";

export const distDir = process.env.ORVI_UI_DIST ?? fileURLToPath(new URL("../../../dist", import.meta.url));
export const artifactsDir =
  process.env.ORVI_UI_ARTIFACTS ?? fileURLToPath(new URL("../../../build/artifacts/ui", import.meta.url));

/** Saves a screenshot of the page (or of one element) under the artefact folder. */
export async function saveScreenshot(page: Page, name: string, selector?: string): Promise<string> {
  mkdirSync(artifactsDir, { recursive: true });
  const path = join(artifactsDir, `${name}.png`);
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
