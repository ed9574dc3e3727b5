// Shared set-up for the page tests: stores back to their first-launch state, profiles made
// to measure, and a fake shell bridge when a case runs "inside the shell".
import { cleanup } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { afterEach, beforeEach, vi } from "vitest";
import { createProfile, type PresenceConfig, type Profile } from "../model";
import { useProfileStore } from "../stores";
import { resetStores } from "../test/reset-stores";

// Animations end at once here; the real motion is looked at in the browser tests.
MotionGlobalConfig.skipAnimations = true;

type ProfilePatch = Partial<Omit<Profile, "config">> & { config?: Partial<PresenceConfig> };

/** A new profile with the given members and configuration members replaced. */
export function makeProfile(name: string, patch: ProfilePatch = {}): Profile {
  const base = createProfile(name);
  return { ...base, ...patch, config: { ...base.config, ...patch.config } };
}

/** Stores the profiles in the given order (the store's order: newest added first). */
export function storeProfiles(...profiles: Profile[]): Profile[] {
  useProfileStore.setState({ profiles });
  return profiles;
}

export const storedProfiles = () => useProfileStore.getState().profiles;

export function setUpPageTests(): void {
  beforeEach(() => {
    resetStores();
    // The preview's Discord look-ups never leave the machine in these tests.
    vi.stubGlobal("fetch", () => Promise.reject(new TypeError("offline")));
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });
}
