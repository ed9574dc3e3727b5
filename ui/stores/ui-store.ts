import { create } from "zustand";

export type ViewId = "dashboard" | "profiles" | "editor" | "automation" | "library" | "settings";

export interface UiStoreState {
  view: ViewId;
  switcherOpen: boolean;
}

export interface UiStore extends UiStoreState {
  navigate(view: ViewId): void;
  setSwitcherOpen(open: boolean): void;
}

export const useUiStore = create<UiStore>()((set) => ({
  view: "dashboard",
  switcherOpen: false,
  navigate: (view) => set({ view }),
  setSwitcherOpen: (switcherOpen) => set({ switcherOpen }),
}));
