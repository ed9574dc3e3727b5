import { copyDefaultPresenceConfig } from "./defaults";
import type { Profile } from "./types";

/** A random version-4 UUID, hyphenated lower case. */
export function newId(): string {
  return crypto.randomUUID().toLowerCase();
}

/** ISO-8601 UTC with milliseconds, always 24 characters, so stamps order as texts. */
export function nowStamp(): string {
  return new Date().toISOString();
}

export function createProfile(name?: string): Profile {
  const now = nowStamp();
  return {
    id: newId(),
    name: name ?? "New Profile",
    applicationId: "",
    favorite: false,
    config: copyDefaultPresenceConfig(),
    createdAt: now,
    updatedAt: now,
  };
}

export function duplicateProfile(source: Profile): Profile {
  const now = nowStamp();
  const copy = structuredClone(source);
  copy.id = newId();
  copy.name = `${source.name} (copy)`;
  copy.favorite = false;
  copy.createdAt = now;
  copy.updatedAt = now;
  return copy;
}
