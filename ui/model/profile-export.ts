import { copyDefaultPresenceConfig } from "./defaults";
import { cleanJson, isRecord, type JsonRecord } from "./json-values";
import { newId, nowStamp } from "./profiles";
import type { PresenceConfig, Profile, ProfileExport } from "./types";

export const invalidJsonMessage = "That file isn't valid JSON.";
export const notAnExportMessage = "That file isn't a Orvi Zovezoda profile export.";
export const missingFieldsMessage = "Profile export is missing required fields.";
export const tooLargeMessage = "That file is too big to be a profile export.";

/** A profile file is a few KB; anything past this is refused before it is read. */
export const maxProfileFileBytes = 1024 * 1024;
// Deeper than any export; a deeper text would overflow the stack of the recursive steps.
const maxNesting = 64;

/** Whether brackets outside strings nest deeper than `limit`; a scan, so it cannot overflow. */
function nestsDeeperThan(text: string, limit: number): boolean {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (inString) {
      if (c === "\\") i++;
      else if (c === '"') inString = false;
    } else if (c === '"') inString = true;
    else if (c === "{" || c === "[") {
      if (++depth > limit) return true;
    } else if (c === "}" || c === "]") depth--;
  }
  return false;
}

/** The export file's text: two-space layout, no trailing line break. */
export function exportProfileJson(profile: Profile): string {
  const file: ProfileExport = {
    version: 1,
    app: "orvi-presence",
    profile: {
      name: profile.name,
      applicationId: profile.applicationId,
      favorite: false,
      config: profile.config,
    },
  };
  return JSON.stringify(file, null, 2);
}

export function exportFileName(name: string): string {
  return `${name.replace(/[^A-Za-z0-9_-]+/g, "-").toLowerCase()}.orvi.json`;
}

/** Turns an export file's text into a new profile; throws an Error with the user's message. */
export function parseProfileExport(text: string): Profile {
  if (text.length > maxProfileFileBytes) throw new Error(tooLargeMessage);
  if (nestsDeeperThan(text, maxNesting)) throw new Error(invalidJsonMessage);
  let file: unknown;
  try {
    file = JSON.parse(text);
  } catch {
    throw new Error(invalidJsonMessage);
  }
  if (!isRecord(file) || file.app !== "orvi-presence" || file.version !== 1 || !file.profile) {
    throw new Error(notAnExportMessage);
  }
  const profile = file.profile;
  if (
    !isRecord(profile) ||
    typeof profile.name !== "string" ||
    typeof profile.applicationId !== "string"
  ) {
    throw new Error(missingFieldsMessage);
  }
  const now = nowStamp();
  return {
    id: newId(),
    name: profile.name,
    applicationId: profile.applicationId,
    favorite: false,
    config: normalizePresenceConfig(profile.config),
    createdAt: now,
    updatedAt: now,
  };
}

// A member's value made to fit the model, or undefined when only the default will do.
type Fit = (value: unknown) => unknown;
const int32Max = 2 ** 31 - 1;
const clamp = (v: number, low: number, high: number) => Math.min(high, Math.max(low, v));
const text: Fit = (v) => (typeof v === "string" ? v : undefined);
const textOrNull: Fit = (v) => (v === null || typeof v === "string" ? v : undefined);
const boolean: Fit = (v) => (typeof v === "boolean" ? v : undefined);
const list: Fit = (v) => (Array.isArray(v) ? v : undefined);
// Party figures go out as signed 32-bit numbers of at least 1.
const partyFigure: Fit = (v) => (Number.isInteger(v) ? clamp(v as number, 1, int32Max) : undefined);
// The runner ticks once a second, so a shorter frame could never be shown.
const seconds: Fit = (v) =>
  typeof v === "number" && Number.isFinite(v) ? Math.max(1, v) : undefined;

// How every member the model defines inside the overlaid records is made to fit.
const memberFits: Record<string, Record<string, Fit>> = {
  assets: { largeImage: text, largeText: text, smallImage: text, smallText: text },
  timestamps: { mode: text, customStart: textOrNull, customEnd: textOrNull },
  party: { enabled: boolean, size: partyFigure, max: partyFigure },
  animation: { enabled: boolean, frames: list, intervalSeconds: seconds },
  button: { label: text, url: text },
};

/**
 * The defaults overlaid with an imported record: imported members replace defaults, members
 * the model does not define stay, a defined member is brought into its range, and one of the
 * wrong type keeps its default.
 */
function overlay<T extends object>(defaults: T, imported: unknown, fits: Record<string, Fit>): T {
  if (!isRecord(imported)) return defaults;
  const result: JsonRecord = { ...defaults, ...(cleanJson(imported) as JsonRecord) };
  for (const [key, fit] of Object.entries(fits))
    result[key] = fit(result[key]) ?? (defaults as JsonRecord)[key];
  return result as T;
}

function normalizeFrames(frames: unknown[]): PresenceConfig["animation"]["frames"] {
  return frames.map((frame) => {
    if (!isRecord(frame)) return { image: "" };
    if ("image" in frame && typeof frame.image !== "string") return { ...frame, image: "" };
    return frame as { image: string };
  });
}

/** A complete configuration from an imported value of any kind. */
export function normalizePresenceConfig(value: unknown): PresenceConfig {
  const d = copyDefaultPresenceConfig();
  if (!isRecord(value)) return d;
  const importedButtons = Array.isArray(value.buttons) ? value.buttons : [];
  const animation = overlay(d.animation, value.animation, memberFits.animation);
  return {
    details: typeof value.details === "string" ? value.details : d.details,
    state: typeof value.state === "string" ? value.state : d.state,
    assets: overlay(d.assets, value.assets, memberFits.assets),
    buttons: d.buttons.map((button, i) => overlay(button, importedButtons[i], memberFits.button)),
    timestamps: overlay(d.timestamps, value.timestamps, memberFits.timestamps),
    party: overlay(d.party, value.party, memberFits.party),
    animation: { ...animation, frames: normalizeFrames(animation.frames) },
  };
}
