import { create } from "zustand";
import { persist } from "zustand/middleware";
import { parseProfileExport } from "../model/profile-export";
import { repairStoredProfiles } from "../model/stored-profiles";
import { createProfile, duplicateProfile, nowStamp } from "../model/profiles";
import type { Profile } from "../model/types";
import { persistedDocument } from "./persisted-storage";

export const profilesStorageKey = "orvi.profiles";

export interface ProfileStoreState {
  profiles: Profile[];
  editingId: string | null;
}

export interface ProfileStore extends ProfileStoreState {
  add(name?: string): Profile;
  addProfile(profile: Profile): void;
  update(id: string, patch: Partial<Profile>): void;
  remove(id: string): void;
  duplicate(id: string): Profile | null;
  toggleFavorite(id: string): void;
  /** Throws an Error carrying the import's message; nothing changes then. */
  importFromJson(text: string): Profile;
  setEditing(id: string | null): void;
}

export const useProfileStore = create<ProfileStore>()(
  persist(
    (set, get) => ({
      profiles: [],
      editingId: null,
      add(name) {
        const profile = createProfile(name);
        set({ profiles: [profile, ...get().profiles], editingId: profile.id });
        return profile;
      },
      addProfile(profile) {
        set({ profiles: [profile, ...get().profiles] });
      },
      update(id, patch) {
        const updatedAt = nowStamp();
        set({
          profiles: get().profiles.map((p) => (p.id === id ? { ...p, ...patch, updatedAt } : p)),
        });
      },
      remove(id) {
        const { profiles, editingId } = get();
        set({
          profiles: profiles.filter((p) => p.id !== id),
          editingId: editingId === id ? null : editingId,
        });
      },
      duplicate(id) {
        const source = get().profiles.find((p) => p.id === id);
        if (!source) return null;
        const copy = duplicateProfile(source);
        set({ profiles: [copy, ...get().profiles] });
        return copy;
      },
      toggleFavorite(id) {
        set({
          profiles: get().profiles.map((p) => (p.id === id ? { ...p, favorite: !p.favorite } : p)),
        });
      },
      importFromJson(text) {
        const profile = parseProfileExport(text);
        set({ profiles: [profile, ...get().profiles] });
        return profile;
      },
      setEditing(id) {
        set({ editingId: id });
      },
    }),
    persistedDocument<ProfileStore>({
      name: profilesStorageKey,
      version: 0,
      // A damaged profile (edited by hand, or from an older build) is mended member by member
      // so that every page meets complete profiles; sound ones load as they are.
      restore(state) {
        const restored = { ...state };
        if ("profiles" in state) restored.profiles = repairStoredProfiles(state.profiles);
        if (typeof restored.editingId !== "string") restored.editingId = null;
        return restored;
      },
    }),
  ),
);

/** The one order in which profile lists are shown and searched. */
export function sortAndFilterProfiles(profiles: readonly Profile[], query: string): Profile[] {
  const q = query.trim().toLowerCase();
  const found = q
    ? profiles.filter((p) =>
        [p.name, p.config.details, p.config.state].some((text) => text.toLowerCase().includes(q)),
      )
    : [...profiles];
  return found.sort((a, b) => {
    if (a.favorite !== b.favorite) return a.favorite ? -1 : 1;
    return a.updatedAt < b.updatedAt ? 1 : a.updatedAt > b.updatedAt ? -1 : 0;
  });
}
