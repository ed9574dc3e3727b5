declare const __ORVI_SETTINGS__: {
  identifier: string;
  productName: string;
  version: string;
  discordAppId: string;
  serverUrl: string;
  discordWebHost: string;
  discordCdnHost: string;
};
