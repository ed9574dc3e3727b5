// Seeds the two persisted documents ("orvi.profiles", "orvi.settings") before the page loads,
// only when the key is still absent, so a reload keeps what the page itself wrote since.
import type { Page } from "@playwright/test";
import { createProfile, defaultSettings } from "../../model";
import type { AppSettings, PresenceConfig, Profile } from "../../model/types";

export type ProfileSeed = Partial<Omit<Profile, "config">> & {
  config?: Partial<Omit<PresenceConfig, "assets" | "timestamps" | "party" | "animation">> & {
    assets?: Partial<PresenceConfig["assets"]>;
    timestamps?: Partial<PresenceConfig["timestamps"]>;
    party?: Partial<PresenceConfig["party"]>;
    animation?: Partial<PresenceConfig["animation"]>;
  };
};

/** A complete profile from the model's defaults with the given members replaced. */
export function makeProfile(seed: ProfileSeed = {}): Profile {
  const base = createProfile(seed.name);
  const { config = {}, ...rest } = seed;
  const c = base.config;
  return {
    ...base,
    ...rest,
    config: {
      ...c,
      ...config,
      assets: { ...c.assets, ...config.assets },
      timestamps: { ...c.timestamps, ...config.timestamps },
      party: { ...c.party, ...config.party },
      animation: { ...c.animation, ...config.animation },
      buttons: config.buttons ?? c.buttons,
    },
  };
}

export interface StoreSeed {
  profiles?: Profile[];
  editingId?: string | null;
  settings?: Partial<AppSettings>;
}

export async function seedStores(page: Page, seed: StoreSeed): Promise<void> {
  const documents: Record<string, string> = {};
  if (seed.profiles || seed.editingId !== undefined)
    documents["orvi.profiles"] = JSON.stringify({
      state: { profiles: seed.profiles ?? [], editingId: seed.editingId ?? null },
      version: 0,
    });
  if (seed.settings)
    documents["orvi.settings"] = JSON.stringify({
      state: { settings: { ...defaultSettings, ...seed.settings } },
      version: 0,
    });
  await page.addInitScript((docs: Record<string, string>) => {
    for (const [key, text] of Object.entries(docs))
      if (localStorage.getItem(key) === null) localStorage.setItem(key, text);
  }, documents);
}
