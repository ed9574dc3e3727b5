import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath } from "node:url";
import { readBuildSettings } from "./settings-source.ts";

// One source of build settings for both halves (see settings-source.ts).
const settings = readBuildSettings();

// The page's title is the product's name.
const productTitle: Plugin = {
  name: "orvi-product-title",
  transformIndexHtml: {
    order: "pre",
    handler: (html) => html.replace("%ORVI_PRODUCT_NAME%", settings.productName),
  },
};

export default defineConfig({
  root: fileURLToPath(new URL(".", import.meta.url)),
  plugins: [react(), tailwindcss(), productTitle],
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
