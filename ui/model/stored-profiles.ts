import * as z from "zod/mini";
import { booleanOr, cleanJson, textOr } from "./json-values";
import { normalizePresenceConfig } from "./profile-export";
import { newId, nowStamp } from "./profiles";
import type { Profile } from "./types";

const optionalText = z.catch(z.optional(z.string()), undefined);

// Each member missing or of the wrong type is replaced the way an import replaces it.
const storedProfile = z.pipe(
  z.object({
    id: z.catch(z.string().check(z.minLength(1)), () => newId()),
    name: textOr("New Profile"),
    applicationId: textOr(""),
    favorite: booleanOr(false),
    config: z.pipe(z.optional(z.unknown()), z.transform(normalizePresenceConfig)),
    createdAt: optionalText,
    updatedAt: optionalText,
  }),
  z.transform(({ createdAt, updatedAt, ...profile }): Profile => {
    createdAt ??= updatedAt ?? nowStamp();
    return { ...profile, createdAt, updatedAt: updatedAt ?? createdAt };
  }),
);

/**
 * A stored profile with each missing or wrong-typed member replaced; a sound profile comes
 * back as the very same record. Null for an entry that is no record at all.
 */
export function repairStoredProfile(stored: unknown): Profile | null {
  const repaired = storedProfile.safeParse(cleanJson(stored));
  if (!repaired.success) return null;
  return JSON.stringify(repaired.data) === JSON.stringify(stored)
    ? (stored as Profile)
    : repaired.data;
}

/** The stored profile list, each entry repaired; entries that are no profile at all are left out. */
export function repairStoredProfiles(stored: unknown): Profile[] {
  if (!Array.isArray(stored)) return [];
  return stored.map(repairStoredProfile).filter((profile) => profile !== null);
}
