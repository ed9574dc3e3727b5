import { create } from "zustand";
import { persist } from "zustand/middleware";
import { defaultSettings } from "../model/defaults";
import { repairStoredSettings } from "../model/stored-settings";
import type { AppSettings, AutomationSettings } from "../model/types";
import { persistedDocument } from "./persisted-storage";
import { applyTheme } from "./theme";

export const settingsStorageKey = "orvi.settings";

export interface SettingsStoreState {
  settings: AppSettings;
}

export interface SettingsStore extends SettingsStoreState {
  update(patch: Partial<AppSettings>): void;
  updateAutomation(patch: Partial<AutomationSettings>): void;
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
    persistedDocument<SettingsStore>({
      name: settingsStorageKey,
      version: 0,
      // Each member of the stored settings that is missing or of the wrong type takes its
      // default, so that no page meets a value it cannot use.
      restore(state) {
        const restored = { ...state };
        if ("settings" in state) restored.settings = repairStoredSettings(state.settings);
        return restored;
      },
    }),
  ),
);

// Loading is synchronous, so the first screen is drawn in the stored theme.
applyTheme(useSettingsStore.getState().settings);
