// Reads the build settings where Node runs (the build and the browser tests): the values of
// config/settings.json, each overridable by an environment variable ORVI_<NAME> (the same
// names CMake reads). The page itself gets them from build-settings.ts.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const envNames = {
  identifier: "ORVI_IDENTIFIER",
  productName: "ORVI_PRODUCT_NAME",
  version: "ORVI_VERSION",
  discordAppId: "ORVI_DISCORD_APP_ID",
  serverUrl: "ORVI_SERVER_URL",
  discordWebHost: "ORVI_DISCORD_WEB_HOST",
  discordCdnHost: "ORVI_DISCORD_CDN_HOST",
} as const;

export type BuildSettings = Record<keyof typeof envNames, string>;

export function readBuildSettings(): BuildSettings {
  const file = JSON.parse(
    readFileSync(fileURLToPath(new URL("../config/settings.json", import.meta.url)), "utf8"),
  ) as Record<string, string>;
  return Object.fromEntries(
    Object.entries(envNames).map(([key, env]) => [key, process.env[env] ?? file[key]]),
  ) as BuildSettings;
}
