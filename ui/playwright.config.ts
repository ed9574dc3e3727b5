import { defineConfig } from "@playwright/test";
import { fileURLToPath } from "node:url";
import { readBuildSettings } from "./settings-source.ts";

// The interface's modules the tests import read the build settings as the build defines them.
(globalThis as { __ORVI_SETTINGS__?: unknown }).__ORVI_SETTINGS__ = readBuildSettings();

const artifacts =
  process.env.ORVI_UI_ARTIFACTS ?? fileURLToPath(new URL("../build/artifacts/ui", import.meta.url));

// The page in Debian's Chromium; no browser is ever downloaded.
export default defineConfig({
  testDir: "e2e",
  testMatch: "**/*.e2e.ts",
  outputDir: `${artifacts}/test-results`,
  fullyParallel: true,
  forbidOnly: !!process.env.CI,
  retries: 0,
  workers: process.env.CI ? 2 : 4,
  // Bounds against hangs, not speed goals: every wait is on a condition and ends as soon as
  // it holds, but a machine busy with a build beside the suite needs room.
  timeout: 120_000,
  expect: { timeout: 20_000 },
  reporter: [["list"]],
  use: {
    browserName: "chromium",
    headless: true,
    viewport: { width: 1100, height: 720 },
    screenshot: "only-on-failure",
    trace: "off",
    launchOptions: {
      executablePath: "/usr/bin/chromium",
      args: [
        "--headless",
        "--no-sandbox",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
      ],
    },
  },
});
