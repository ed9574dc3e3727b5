import { buildSettings } from "../build-settings";
import * as z from "zod/mini";
import { defaultPresenceConfig } from "./defaults";
import {
  booleanOr,
  cleanJson,
  fromRecord,
  maxJsonNesting,
  nestsDeeperThan,
  textOr,
} from "./json-values";
import { newId, nowStamp } from "./profiles";
import type { PresenceConfig, Profile, ProfileExport } from "./types";

export const invalidJsonMessage = "That file isn't valid JSON.";
export const notAnExportMessage = `That file isn't a ${buildSettings.productName} profile export.`;
export const missingFieldsMessage = "Profile export is missing required fields.";
export const tooLargeMessage = "That file is too big to be a profile export.";

/** A profile file is a few KB; anything past this is refused before it is read. */
export const maxProfileFileBytes = 1024 * 1024;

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

// Members in the order of the checks: a fault in the header is reported before one in the profile.
const exportFile = z.object(
  {
    app: z.literal("orvi-presence", notAnExportMessage),
    version: z.literal(1, notAnExportMessage),
    // Present, and none of null, false, 0 or empty text.
    profile: z.pipe(
      z.unknown().check(z.refine(Boolean, notAnExportMessage)),
      z.object(
        {
          name: z.string(missingFieldsMessage),
          applicationId: z.string(missingFieldsMessage),
          config: z.optional(z.unknown()),
        },
        missingFieldsMessage,
      ),
    ),
  },
  notAnExportMessage,
);

/** Turns an export file's text into a new profile; throws an Error with the user's message. */
export function parseProfileExport(text: string): Profile {
  if (text.length > maxProfileFileBytes) throw new Error(tooLargeMessage);
  if (nestsDeeperThan(text, maxJsonNesting)) throw new Error(invalidJsonMessage);
  let file: unknown;
  try {
    file = cleanJson(JSON.parse(text));
  } catch {
    throw new Error(invalidJsonMessage);
  }
  const checked = exportFile.safeParse(file);
  if (!checked.success) throw new Error(checked.error.issues[0].message);
  const { name, applicationId, config } = checked.data.profile;
  const now = nowStamp();
  return {
    id: newId(),
    name,
    applicationId,
    favorite: false,
    config: normalizePresenceConfig(config),
    createdAt: now,
    updatedAt: now,
  };
}

// Each member's schema makes the imported value fit the model and falls back to its default
// when the value has the wrong type, so these schemas never fail.
const d = defaultPresenceConfig;
const int32Max = 2 ** 31 - 1;
const clamp = (v: number, low: number, high: number) => Math.min(high, Math.max(low, v));
// Party figures go out as signed 32-bit numbers of at least 1.
const partyFigure = (fallback: number) =>
  z.catch(
    z.number().check(
      z.refine(Number.isInteger),
      z.overwrite((v) => clamp(v, 1, int32Max)),
    ),
    fallback,
  );
// The runner ticks once a second, so a shorter frame could never be shown.
const seconds = (fallback: number) =>
  z.catch(z.number().check(z.overwrite((v) => Math.max(1, v))), fallback);

// Members the model does not define stay in these records.
const button = fromRecord(z.looseObject({ label: textOr(""), url: textOr("") }));
const frame = z.catch(z.looseObject({ image: z.catch(z.optional(z.string()), "") }), () => ({
  image: "",
}));

const presenceConfig = fromRecord(
  z.object({
    details: textOr(d.details),
    state: textOr(d.state),
    assets: fromRecord(
      z.looseObject({
        largeImage: textOr(d.assets.largeImage),
        largeText: textOr(d.assets.largeText),
        smallImage: textOr(d.assets.smallImage),
        smallText: textOr(d.assets.smallText),
      }),
    ),
    // Always as many buttons as the defaults hold: extra ones are dropped, missing ones made.
    buttons: z.pipe(
      z.catch(z.array(z.unknown()), () => []),
      z.transform((list: unknown[]) => d.buttons.map((_, i) => button.parse(list[i]))),
    ),
    timestamps: fromRecord(
      z.looseObject({
        mode: textOr(d.timestamps.mode),
        customStart: z.catch(z.nullable(z.string()), d.timestamps.customStart),
        customEnd: z.catch(z.nullable(z.string()), d.timestamps.customEnd),
      }),
    ),
    party: fromRecord(
      z.looseObject({
        enabled: booleanOr(d.party.enabled),
        size: partyFigure(d.party.size),
        max: partyFigure(d.party.max),
      }),
    ),
    animation: fromRecord(
      z.looseObject({
        enabled: booleanOr(d.animation.enabled),
        frames: z.catch(z.array(frame), () => []),
        intervalSeconds: seconds(d.animation.intervalSeconds),
      }),
    ),
  }),
);

/**
 * A complete configuration from an imported value of any kind: the defaults overlaid with the
 * imported members, each brought into its range; top-level members the model does not define
 * are dropped.
 */
export function normalizePresenceConfig(value: unknown): PresenceConfig {
  return presenceConfig.parse(cleanJson(value)) as PresenceConfig;
}
