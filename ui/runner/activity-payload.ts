import type { ActivityButton, ActivityPayload } from "../bridge/commands";
import { customTimeMs } from "../model/custom-time";
import { wellFormedText } from "../model/json-values";
import type { PresenceConfig, Profile } from "../model/types";
import { substituteVariables } from "./variables";

/** Variables filled in first, then trimmed; empty gives null. */
export function textOrNull(text: string): string | null {
  return trimmedOrNull(substituteVariables(text));
}

// Well-formed as well: a lone surrogate would make the whole message unreadable natively.
function trimmedOrNull(text: string): string | null {
  const trimmed = wellFormedText(text).trim();
  return trimmed === "" ? null : trimmed;
}

function customTimeSeconds(text: string | null): number | null {
  const ms = customTimeMs(text);
  return ms === null ? null : Math.floor(ms / 1000);
}

function timestamps(config: PresenceConfig, startedAtMs: number): [number | null, number | null] {
  switch (config.timestamps.mode) {
    case "elapsed":
      return [Math.floor(startedAtMs / 1000), null];
    case "customStart":
      return [customTimeSeconds(config.timestamps.customStart), null];
    case "countdown":
    case "customEnd":
      return [null, customTimeSeconds(config.timestamps.customEnd)];
    default:
      return [null, null];
  }
}

export interface RotationClock {
  /** Now, ms since the epoch. */
  now: number;
  /** The moment the rotation started from, ms since the epoch. */
  epoch: number;
}

/** The large image of the current rotation step, or the static one. */
export function largeImageAt(config: PresenceConfig, clock: RotationClock): string {
  const { enabled, frames, intervalSeconds } = config.animation;
  if (enabled && frames.length > 0) {
    const elapsedSeconds = (clock.now - clock.epoch) / 1000;
    const frame = frames[Math.floor(elapsedSeconds / intervalSeconds) % frames.length];
    if (frame && typeof frame.image === "string") return frame.image;
  }
  return config.assets.largeImage;
}

function qualifyingButtons(config: PresenceConfig): ActivityButton[] {
  return config.buttons
    .map((b) => ({ label: wellFormedText(b.label).trim(), url: wellFormedText(b.url).trim() }))
    .filter((b) => b.label !== "" && b.url !== "");
}

/** The activity for a profile: all eleven keys, in order, null when not set. */
export function buildActivityPayload(
  profile: Profile,
  startedAtMs: number,
  clock: RotationClock = { now: Date.now(), epoch: startedAtMs },
): ActivityPayload {
  const config = profile.config;
  const [startTimestamp, endTimestamp] = timestamps(config, startedAtMs);
  return {
    details: textOrNull(config.details),
    state: textOrNull(config.state),
    largeImage: trimmedOrNull(largeImageAt(config, clock)),
    largeText: textOrNull(config.assets.largeText),
    smallImage: trimmedOrNull(config.assets.smallImage),
    smallText: textOrNull(config.assets.smallText),
    buttons: qualifyingButtons(config),
    startTimestamp,
    endTimestamp,
    partySize: config.party.enabled ? config.party.size : null,
    partyMax: config.party.enabled ? config.party.max : null,
  };
}

/** Compact JSON, keys in payload order, nulls written out: the text compared between ticks. */
export function serializeActivityPayload(payload: ActivityPayload): string {
  return JSON.stringify(payload);
}
