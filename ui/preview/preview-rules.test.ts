import { buildSettings } from "../build-settings";
import { describe, expect, it } from "vitest";
import { copyDefaultPresenceConfig, createProfile } from "../model";
import type { PresenceConfig } from "../model/types";
import { formatDuration } from "./format-duration";
import { customTimeMs } from "../model/custom-time";
import {
  partySuffix,
  previewButtons,
  previewLargeImageKey,
  previewTimerText,
  previewTitle,
} from "./preview-rules";

describe("formatDuration", () => {
  it.each([
    [0, "0:00"],
    [-5_000, "0:00"],
    [999, "0:00"],
    [59_999, "0:59"],
    [60_000, "1:00"],
    [3_599_000, "59:59"],
    [3_600_000, "1:00:00"],
    [90_061_000, "25:01:01"],
    [360_000_000, "100:00:00"],
  ])("%d ms reads %s", (ms, text) => expect(formatDuration(ms)).toBe(text));
});

describe("timer text", () => {
  const t = (
    mode: PresenceConfig["timestamps"]["mode"],
    customStart: string | null = null,
    customEnd: string | null = null,
  ) => ({
    mode,
    customStart,
    customEnd,
  });
  const at = (text: string) => customTimeMs(text)!;
  const noon = at("2026-03-01T12:00");

  it.each([
    ["elapsed from the run's start", t("elapsed"), noon + 65_000, noon, "1:05"],
    ["elapsed without a start (base = now)", t("elapsed"), noon, noon, "0:00"],
    ["customStart in the past", t("customStart", "2026-03-01T11:00"), noon, noon, "1:00:00"],
    [
      "customStart in the future never goes negative",
      t("customStart", "2026-03-01T13:00"),
      noon,
      noon,
      "0:00",
    ],
    ["customStart not set", t("customStart"), noon, noon, null],
    ["countdown", t("countdown", null, "2026-03-01T12:30"), noon, noon, "30:00 left"],
    [
      "customEnd counts down too",
      t("customEnd", null, "2026-03-01T14:00"),
      noon,
      noon,
      "2:00:00 left",
    ],
    ["999 ms left", t("countdown", null, "2026-03-01T12:00"), noon - 999, noon, "0:00 left"],
    ["0 ms left", t("countdown", null, "2026-03-01T12:00"), noon, noon, "just ended"],
    ["after the end", t("customEnd", null, "2026-03-01T11:00"), noon, noon, "just ended"],
    ["countdown without an end", t("countdown"), noon, noon, null],
    ["customEnd without an end", t("customEnd", "2026-03-01T11:00"), noon, noon, null],
    ["none", t("none", "2026-03-01T11:00", "2026-03-01T13:00"), noon, noon, null],
    ["an unreadable end time", t("countdown", null, "soon"), noon, noon, null],
  ])("%s", (_, timestamps, now, base, text) =>
    expect(previewTimerText(timestamps, now, base)).toBe(text),
  );
});

describe("card texts", () => {
  it.each([
    ["the application's name wins", "My App", "Gaming", "My App"],
    ["else the profile's name as stored", null, "  ", "  "],
    ["else the product name", null, "", buildSettings.productName],
  ])("title: %s", (_, appName, profileName, title) =>
    expect(previewTitle(appName, createProfile(profileName))).toBe(title),
  );

  it.each([
    [{ enabled: true, size: 2, max: 5 }, " (2 of 5)"],
    [{ enabled: true, size: 7, max: 5 }, " (7 of 5)"],
    [{ enabled: true, size: 2, max: 0 }, ""],
    [{ enabled: false, size: 2, max: 5 }, ""],
  ])("party %o gives %j", (party, suffix) => expect(partySuffix(party)).toBe(suffix));

  it("shows only buttons with a label and a URL, in order, as typed", () => {
    expect(
      previewButtons([
        { label: "Site", url: "   " },
        { label: " Watch ", url: "https://b.example" },
        { label: "", url: "https://c.example" },
        { label: "Docs", url: "https://d.example" },
      ]),
    ).toEqual([
      { label: " Watch ", url: "https://b.example" },
      { label: "Docs", url: "https://d.example" },
    ]);
  });
});

describe("image rotation", () => {
  const config = (enabled: boolean, frames: { image?: string }[]) => {
    const c = copyDefaultPresenceConfig();
    c.assets.largeImage = "static";
    c.animation = { enabled, frames: frames as { image: string }[], intervalSeconds: 10 };
    return c;
  };

  it.each([
    ["rotation off", config(false, [{ image: "a" }]), 15_000, "static"],
    [
      "first frame up to the first boundary after the epoch",
      config(true, [{ image: "a" }, { image: "b" }, { image: "c" }]),
      9_999,
      "a",
    ],
    [
      "the frame of the epoch's count, wrapping",
      config(true, [{ image: "a" }, { image: "b" }, { image: "c" }]),
      1_700_000_020_000,
      "b",
    ],
    [
      "an empty frame gives an empty slot",
      config(true, [{ image: "a" }, { image: "" }]),
      10_000,
      "",
    ],
  ])("%s", (_, c, now, key) => expect(previewLargeImageKey(c, now)).toBe(key));
});
