import { create } from "zustand";
import { persist } from "zustand/middleware";
import { defaultAutomationSettings, defaultSettings } from "../model/defaults";
import { isRecord } from "../model/json-values";
import type { AppSettings, AutomationSettings } from "../model/types";
import { createDocumentStorage } from "./persisted-storage";
import { applyTheme } from "./theme";

export const settingsStorageKey = "orvi.settings";

export interface SettingsStoreState {
  settings: AppSettings;
}

export interface SettingsStore extends SettingsStoreState {
  update(patch: Partial<AppSettings>): void;
  updateAutomation(patch: Partial<AutomationSettings>): void;
}

// A stored record lacking members (never written by us, but possible by hand) is completed
// from the defaults so that no page meets a missing member.
function completeSettings(stored: unknown): AppSettings {
  if (!isRecord(stored)) return defaultSettings;
  const automation = isRecord(stored.automation)
    ? { ...defaultAutomationSettings, ...stored.automation }
    : defaultAutomationSettings;
  return { ...defaultSettings, ...stored, automation } as AppSettings;
}

export const useSettingsStore = create<SettingsStore>()(
  persist(
    (set, get) => ({
      settings: defaultSettings,
      update(patch) {
        const settings = { ...get().settings, ...patch };
        applyTheme(settings);
        set({ settings });
      },
      updateAutomation(patch) {
        const current = get().settings;
        set({ settings: { ...current, automation: { ...current.automation, ...patch } } });
      },
    }),
    {
      name: settingsStorageKey,
      version: 0,
      storage: createDocumentStorage<SettingsStore>(),
      merge: (persisted, current) => {
        if (!isRecord(persisted)) return current;
        const merged = { ...current, ...persisted };
        if ("settings" in persisted) merged.settings = completeSettings(persisted.settings);
        return merged;
      },
    },
  ),
);

// Loading is synchronous, so the first screen is drawn in the stored theme.
applyTheme(useSettingsStore.getState().settings);
