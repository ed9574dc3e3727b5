import { describe, expect, it } from "vitest";
import { createProfile } from "../model/profiles";
import type { PresenceConfig, Profile } from "../model/types";
import { buildActivityPayload, serializeActivityPayload } from "./activity-payload";
import { setVariableValues } from "./variables";

function profileWith(edit: (c: PresenceConfig) => void): Profile {
  const profile = createProfile("P");
  edit(profile.config);
  return profile;
}

const start = Date.UTC(2026, 0, 1, 12, 0, 0, 999);

describe("buildActivityPayload", () => {
  it("gives nulls and no buttons for an empty profile, keys in payload order", () => {
    const payload = buildActivityPayload(
      profileWith(() => {}),
      start,
    );
    expect(serializeActivityPayload(payload)).toBe(
      '{"details":null,"state":null,"largeImage":null,"largeText":null,"smallImage":null,"smallText":null,' +
        `"buttons":[],"startTimestamp":${Math.floor(start / 1000)},"endTimestamp":null,"partySize":null,"partyMax":null}`,
    );
  });

  it("fills variables into the four texts only, then trims", () => {
    setVariableValues({ time: "21:05" });
    const payload = buildActivityPayload(
      profileWith((c) => {
        c.details = "  At {time}  ";
        c.state = "{spotify.song}";
        c.assets = {
          largeImage: " {time} ",
          largeText: "{time}",
          smallImage: "  ",
          smallText: " s ",
        };
        c.buttons = [
          { label: "  Site ", url: " https://a.test " },
          { label: "{time}", url: "   " },
        ];
      }),
      start,
    );
    expect(payload).toMatchObject({
      details: "At 21:05",
      state: null,
      largeImage: "{time}",
      largeText: "21:05",
      smallImage: null,
      smallText: "s",
      buttons: [{ label: "Site", url: "https://a.test" }],
    });
  });

  it("replaces lone surrogates in every text it sends, keeping whole pairs", () => {
    const payload = buildActivityPayload(
      profileWith((c) => {
        c.details = "a\ud800 \ud83d\ude00";
        c.assets.largeImage = "\udc00img";
        c.assets.smallText = "tip\udbff";
        c.buttons = [{ label: "go\ud800", url: "https://a.example/\udfff" }];
      }),
      start,
    );
    expect(payload).toMatchObject({
      details: "a\ufffd \ud83d\ude00",
      largeImage: "\ufffdimg",
      smallText: "tip\ufffd",
      buttons: [{ label: "go\ufffd", url: "https://a.example/\ufffd" }],
    });
  });

  it("sends the party as stored only when enabled", () => {
    const on = buildActivityPayload(
      profileWith((c) => (c.party = { enabled: true, size: 7, max: 5 })),
      start,
    );
    const off = buildActivityPayload(
      profileWith((c) => (c.party = { enabled: false, size: 7, max: 5 })),
      start,
    );
    expect([on.partySize, on.partyMax, off.partySize, off.partyMax]).toEqual([7, 5, null, null]);
  });
});

describe("timestamps by mode", () => {
  const local = (text: string) => Math.floor(new Date(text).getTime() / 1000);
  it.each([
    ["none", "2026-01-01T10:00", "2026-01-02T10:00", null, null],
    ["elapsed", "2026-01-01T10:00", null, Math.floor(start / 1000), null],
    ["customStart", "2026-01-01T10:00", null, local("2026-01-01T10:00"), null],
    ["customStart", null, "2026-01-02T10:00", null, null],
    ["customStart", "not a date", null, null, null],
    ["countdown", null, "2026-01-02T10:30", null, local("2026-01-02T10:30")],
    ["countdown", "2026-01-01T10:00", null, null, null],
    ["customEnd", null, "2026-01-02T10:30", null, local("2026-01-02T10:30")],
    ["sideways", "2026-01-01T10:00", "2026-01-02T10:30", null, null],
  ])("mode %j with start %j and end %j", (mode, customStart, customEnd, startTs, endTs) => {
    const payload = buildActivityPayload(
      profileWith(
        (c) =>
          (c.timestamps = {
            mode: mode as PresenceConfig["timestamps"]["mode"],
            customStart,
            customEnd,
          }),
      ),
      start,
    );
    expect([payload.startTimestamp, payload.endTimestamp]).toEqual([startTs, endTs]);
  });
});

describe("image rotation", () => {
  const rotating = profileWith((c) => {
    c.assets.largeImage = "static";
    c.animation = {
      enabled: true,
      frames: [{ image: "f0" }, { image: "f1" }, { image: "" }],
      intervalSeconds: 10,
    };
  });
  it.each([
    [0, "f0"],
    [9999, "f0"],
    [10000, "f1"],
    [25000, null],
    [30000, "f0"],
    [41000, "f1"],
  ])("%i ms after the start shows %j", (after, image) => {
    const payload = buildActivityPayload(rotating, start, { now: start + after, epoch: start });
    expect(payload.largeImage).toBe(image);
  });

  it("uses the static image when rotation is off, has no frames or a frame lacks its image", () => {
    const at = (edit: (c: PresenceConfig) => void) =>
      buildActivityPayload(
        profileWith((c) => ((c.assets.largeImage = "static"), edit(c))),
        start,
      ).largeImage;
    expect(at((c) => (c.animation.frames = [{ image: "f0" }]))).toBe("static");
    expect(at((c) => (c.animation.enabled = true))).toBe("static");
    expect(
      at((c) => ((c.animation.enabled = true), (c.animation.frames = [{} as { image: string }]))),
    ).toBe("static");
  });
});
