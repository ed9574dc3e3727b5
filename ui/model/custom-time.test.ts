import { afterEach, describe, expect, it } from "vitest";
import { previewTimerText } from "../preview/preview-rules";
import { buildActivityPayload } from "../runner/activity-payload";
import { customTimeMs } from "./custom-time";
import { createProfile } from "./profiles";
import type { TimestampMode } from "./types";

// Node reads TZ anew whenever it is assigned, so one run covers both zones.
const savedZone = process.env.TZ;
afterEach(() => {
  if (savedZone === undefined) delete process.env.TZ;
  else process.env.TZ = savedZone;
});

// Each form with the instant it names in Berlin and in UTC; null names no time.
const forms: [text: unknown, berlin: string | null, utc: string | null][] = [
  ["2026-12-14T21:05", "2026-12-14T20:05:00Z", "2026-12-14T21:05:00Z"],
  ["2026-07-14T21:05", "2026-07-14T19:05:00Z", "2026-07-14T21:05:00Z"],
  ["2026-12-14T21:05:30.25", "2026-12-14T20:05:30.250Z", "2026-12-14T21:05:30.250Z"],
  ["2026-12-14 21:05", "2026-12-14T20:05:00Z", "2026-12-14T21:05:00Z"],
  ["2026-12-14", "2026-12-13T23:00:00Z", "2026-12-14T00:00:00Z"],
  ["2026-12-14T21:05Z", "2026-12-14T21:05:00Z", "2026-12-14T21:05:00Z"],
  ["2026-12-14T21:05+01:00", "2026-12-14T20:05:00Z", "2026-12-14T20:05:00Z"],
  ["2026-12-14T21:05-0330", "2026-12-15T00:35:00Z", "2026-12-15T00:35:00Z"],
  ["0042-01-01T00:00Z", "0042-01-01T00:00:00Z", "0042-01-01T00:00:00Z"],
  ["2026-02-29T10:00", null, null],
  ["2026-12-14T24:00", null, null],
  ["2026-12-14T21:05+25:00", null, null],
  ["2026-12-14T21", null, null],
  ["14.12.2026 21:05", null, null],
  ["Dec 14 2026 21:05", null, null],
  ["", null, null],
  [1_797_000_000_000, null, null],
];

describe.each([
  ["Europe/Berlin", 1],
  ["UTC", 2],
] as const)("custom times in %s", (zone, column) => {
  const withTime = (mode: TimestampMode, text: unknown) => {
    const profile = createProfile("P");
    profile.config.timestamps = {
      mode,
      customStart: text as string,
      customEnd: text as string,
    };
    return profile;
  };

  it.each(forms)("%j", (...row) => {
    process.env.TZ = zone;
    const [text] = row;
    const expected = row[column] === null ? null : Date.parse(row[column]);
    expect(customTimeMs(text)).toBe(expected);

    // What Discord gets and what the card shows come from the same moment.
    const start = buildActivityPayload(withTime("customStart", text), 0).startTimestamp;
    const end = buildActivityPayload(withTime("customEnd", text), 0).endTimestamp;
    const seconds = expected === null ? null : Math.floor(expected / 1000);
    expect([start, end]).toEqual([seconds, seconds]);

    const config = withTime("customStart", text).config.timestamps;
    const shown = [
      previewTimerText({ ...config, mode: "customStart" }, (expected ?? 0) + 61_000, 0),
      previewTimerText({ ...config, mode: "countdown" }, (expected ?? 0) - 61_000, 0),
    ];
    expect(shown).toEqual(expected === null ? [null, null] : ["1:01", "1:01 left"]);
  });
});
