import { copyDefaultPresenceConfig } from "./defaults";
import { cleanJson, isRecord, type JsonRecord } from "./json-values";
import { newId, nowStamp } from "./profiles";
import type { PresenceConfig, Profile, ProfileExport } from "./types";

export const invalidJsonMessage = "That file isn't valid JSON.";
export const notAnExportMessage = "That file isn't a Orvi Zovezoda profile export.";
export const missingFieldsMessage = "Profile export is missing required fields.";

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
  if (!isRecord(profile) || typeof profile.name !== "string" || typeof profile.applicationId !== "string") {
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

type Check = (value: unknown) => boolean;
const isText: Check = (v) => typeof v === "string";
const isTextOrNull: Check = (v) => v === null || typeof v === "string";
const isBoolean: Check = (v) => typeof v === "boolean";
const isWholeNumber: Check = (v) => Number.isInteger(v);
const isFiniteNumber: Check = (v) => typeof v === "number" && Number.isFinite(v);
const isList: Check = (v) => Array.isArray(v);

// The type of every member the model defines inside the overlaid records.
const memberChecks: Record<string, Record<string, Check>> = {
  assets: { largeImage: isText, largeText: isText, smallImage: isText, smallText: isText },
  timestamps: { mode: isText, customStart: isTextOrNull, customEnd: isTextOrNull },
  party: { enabled: isBoolean, size: isWholeNumber, max: isWholeNumber },
  animation: { enabled: isBoolean, frames: isList, intervalSeconds: isFiniteNumber },
  button: { label: isText, url: isText },
};

/**
 * The defaults overlaid with an imported record: imported members replace defaults, members
 * the model does not define stay, and a defined member of the wrong type keeps its default.
 */
function overlay<T extends object>(defaults: T, imported: unknown, checks: Record<string, Check>): T {
  if (!isRecord(imported)) return defaults;
  const result: JsonRecord = { ...defaults, ...(cleanJson(imported) as JsonRecord) };
  for (const [key, check] of Object.entries(checks)) {
    if (!check(result[key])) result[key] = (defaults as JsonRecord)[key];
  }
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
  const animation = overlay(d.animation, value.animation, memberChecks.animation);
  return {
    details: typeof value.details === "string" ? value.details : d.details,
    state: typeof value.state === "string" ? value.state : d.state,
    assets: overlay(d.assets, value.assets, memberChecks.assets),
    buttons: d.buttons.map((button, i) => overlay(button, importedButtons[i], memberChecks.button)),
    timestamps: overlay(d.timestamps, value.timestamps, memberChecks.timestamps),
    party: overlay(d.party, value.party, memberChecks.party),
    animation: { ...animation, frames: normalizeFrames(animation.frames) },
  };
}
