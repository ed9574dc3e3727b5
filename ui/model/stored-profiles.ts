import { isRecord } from "./json-values";
import { normalizePresenceConfig } from "./profile-export";
import { newId, nowStamp } from "./profiles";
import type { Profile } from "./types";

const textOr = (value: unknown, fallback: string) => (typeof value === "string" ? value : fallback);

/**
 * A stored profile with each missing or wrong-typed member replaced the way an import
 * replaces it; a sound profile comes back as the very same record. Null for an entry that is
 * no record at all.
 */
export function repairStoredProfile(stored: unknown): Profile | null {
  if (!isRecord(stored)) return null;
  const now = nowStamp();
  const createdAt = textOr(stored.createdAt, textOr(stored.updatedAt, now));
  const repaired: Profile = {
    id: textOr(stored.id, "") || newId(),
    name: textOr(stored.name, "New Profile"),
    applicationId: textOr(stored.applicationId, ""),
    favorite: typeof stored.favorite === "boolean" ? stored.favorite : false,
    config: normalizePresenceConfig(stored.config),
    createdAt,
    updatedAt: textOr(stored.updatedAt, createdAt),
  };
  return JSON.stringify(repaired) === JSON.stringify(stored)
    ? (stored as unknown as Profile)
    : repaired;
}

/** The stored profile list, each entry repaired; entries that are no profile at all are left out. */
export function repairStoredProfiles(stored: unknown): Profile[] {
  if (!Array.isArray(stored)) return [];
  return stored.map(repairStoredProfile).filter((profile) => profile !== null);
}
