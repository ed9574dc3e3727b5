// The profile store loads before the settings store.
export * from "./profile-store";
export * from "./settings-store";
export * from "./ui-store";
export * from "./run-state-store";
export { useSaveStatusStore } from "./save-status-store";
export { applyTheme, accentToHsl } from "./theme";
export type { PersistedStoreDocument } from "./persisted-storage";
