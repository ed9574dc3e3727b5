import { buildSettings } from "../build-settings";
import { customTimeMs } from "../model/custom-time";
import type { PresenceButton, PresenceConfig, Profile } from "../model/types";
import { largeImageAt } from "../runner/activity-payload";
import { formatDuration } from "./format-duration";

// The timer line's text, or null for no timer line. An unreadable custom time shows no line.
export function previewTimerText(
  timestamps: PresenceConfig["timestamps"],
  nowMs: number,
  baseMs: number,
): string | null {
  switch (timestamps.mode) {
    case "elapsed":
      return formatDuration(nowMs - baseMs);
    case "customStart": {
      const start = customTimeMs(timestamps.customStart);
      return start === null ? null : formatDuration(nowMs - start);
    }
    case "countdown":
    case "customEnd": {
      const end = customTimeMs(timestamps.customEnd);
      if (end === null) return null;
      const remaining = end - nowMs;
      return remaining > 0 ? `${formatDuration(remaining)} left` : "just ended";
    }
    default:
      return null;
  }
}

// The preview's rotation counts from the Unix epoch, not from the run's start.
export function previewLargeImageKey(config: PresenceConfig, nowMs: number): string {
  return largeImageAt(config, { now: nowMs, epoch: 0 });
}

export function previewTitle(applicationName: string | null, profile: Profile): string {
  if (applicationName) return applicationName;
  return profile.name !== "" ? profile.name : buildSettings.productName;
}

export function partySuffix(party: PresenceConfig["party"]): string {
  return party.enabled && party.max > 0 ? ` (${party.size} of ${party.max})` : "";
}

export function previewButtons(buttons: readonly PresenceButton[]): PresenceButton[] {
  return buttons.filter((b) => b.label.trim() !== "" && b.url.trim() !== "");
}
