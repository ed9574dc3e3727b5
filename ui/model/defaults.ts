import type { AppSettings, AutomationSettings, PresenceConfig } from "./types";

// Deep-frozen so that no caller can change a default by accident; copy before use.
function deepFreeze<T>(value: T): T {
  if (value !== null && typeof value === "object") {
    for (const member of Object.values(value)) deepFreeze(member);
    Object.freeze(value);
  }
  return value;
}

export const defaultPresenceConfig: Readonly<PresenceConfig> = deepFreeze({
  details: "",
  state: "",
  assets: { largeImage: "", largeText: "", smallImage: "", smallText: "" },
  buttons: [
    { label: "", url: "" },
    { label: "", url: "" },
  ],
  timestamps: { mode: "elapsed", customStart: null, customEnd: null },
  party: { enabled: false, size: 1, max: 5 },
  animation: { enabled: false, frames: [], intervalSeconds: 10 },
});

export const defaultAutomationSettings: Readonly<AutomationSettings> = deepFreeze({
  schedulerEnabled: false,
  schedule: [],
  processDetectionEnabled: false,
  processRules: [],
});

export const defaultSettings: Readonly<AppSettings> = deepFreeze({
  theme: "dark",
  accentColor: "#7c6cf6",
  language: "en",
  autoUpdate: true,
  launchOnStartup: false,
  minimizeToTray: true,
  notifications: true,
  autoConnect: true,
  autoStartProfileId: null,
  automation: defaultAutomationSettings,
});

/** A full, independent, mutable copy of the default configuration. */
export function copyDefaultPresenceConfig(): PresenceConfig {
  return structuredClone(defaultPresenceConfig) as PresenceConfig;
}

/** The accent colours offered as swatches on the Settings page. */
export const accentSwatches = [
  "#7c6cf6",
  "#a855f7",
  "#22d3ee",
  "#34d399",
  "#f472b6",
  "#f59e0b",
] as const;
