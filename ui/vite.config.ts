import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath } from "node:url";
import { readFileSync } from "node:fs";

// One source of build settings for both halves: config/settings.json, each overridable by
// an environment variable ORVI_<NAME> (the same names CMake reads).
const settingsFile = JSON.parse(
  readFileSync(fileURLToPath(new URL("../config/settings.json", import.meta.url)), "utf8"),
) as Record<string, string>;
const envNames: Record<string, string> = {
  identifier: "ORVI_IDENTIFIER",
  productName: "ORVI_PRODUCT_NAME",
  version: "ORVI_VERSION",
  discordAppId: "ORVI_DISCORD_APP_ID",
  serverUrl: "ORVI_SERVER_URL",
  discordWebHost: "ORVI_DISCORD_WEB_HOST",
  discordCdnHost: "ORVI_DISCORD_CDN_HOST",
};
const settings = Object.fromEntries(
  Object.entries(envNames).map(([key, env]) => [key, process.env[env] ?? settingsFile[key]]),
);

export default defineConfig({
  root: fileURLToPath(new URL(".", import.meta.url)),
  plugins: [react(), tailwindcss()],
  define: { __ORVI_SETTINGS__: JSON.stringify(settings) },
  server: { port: 1420, strictPort: true },
  build: {
    outDir: fileURLToPath(new URL("../dist", import.meta.url)),
    emptyOutDir: true,
    target: "es2022",
    // The whole interface is one script of about 510 kB, read from the program's own
    // embedded assets, never over a network: the warning's advice (split for download
    // time) does not apply. The limit still speaks up if the script grows by a quarter.
    chunkSizeWarningLimit: 640,
  },
  test: {
    environment: "happy-dom",
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "e2e/**"],
    setupFiles: ["./test/setup.ts"],
    // A bound against hangs, not a speed goal: cases that type many keys take several
    // seconds on a machine busy with a build.
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
});
