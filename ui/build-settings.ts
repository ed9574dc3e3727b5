// Build settings, fixed when the interface is built (config/settings.json, overridable by
// the ORVI_* environment variables; see vite.config.ts).
export const buildSettings = {
  identifier: __ORVI_SETTINGS__.identifier,
  productName: __ORVI_SETTINGS__.productName,
  version: __ORVI_SETTINGS__.version,
  discordAppId: __ORVI_SETTINGS__.discordAppId,
  serverUrl: __ORVI_SETTINGS__.serverUrl,
  discordWebHost: __ORVI_SETTINGS__.discordWebHost,
  discordCdnHost: __ORVI_SETTINGS__.discordCdnHost,
} as const;
