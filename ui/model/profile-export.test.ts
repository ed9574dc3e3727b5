import { describe, expect, it } from "vitest";
import { defaultPresenceConfig } from "./defaults";
import {
  exportFileName,
  exportProfileJson,
  invalidJsonMessage,
  missingFieldsMessage,
  normalizePresenceConfig,
  maxProfileFileBytes,
  notAnExportMessage,
  parseProfileExport,
  tooLargeMessage,
} from "./profile-export";
import { createProfile, duplicateProfile } from "./profiles";
import { repairStoredProfiles } from "./stored-profiles";
import type { Profile } from "./types";

const stampForm = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/;
const uuidForm = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

function exportFile(profile: unknown): string {
  return JSON.stringify({ version: 1, app: "orvi-presence", profile });
}

describe("profile factories", () => {
  it("makes a profile with a fresh id, equal stamps and an independent default config", () => {
    const a = createProfile();
    const b = createProfile("");
    expect(a.name).toBe("New Profile");
    expect(b.name).toBe("");
    expect(a.id).toMatch(uuidForm);
    expect(a.id).not.toBe(b.id);
    expect(a.createdAt).toMatch(stampForm);
    expect(a.updatedAt).toBe(a.createdAt);
    expect(a.config).toEqual(defaultPresenceConfig);
    a.config.buttons[0].label = "changed";
    expect(b.config.buttons[0].label).toBe("");
    expect(defaultPresenceConfig.buttons[0].label).toBe("");
  });

  it("duplicates every member deeply, appending ' (copy)' again to a copy", () => {
    const source: Profile = { ...createProfile("A (copy)"), favorite: true, applicationId: "42" };
    source.config.animation.frames = [{ image: "x" }];
    const copy = duplicateProfile(source);
    expect(copy.name).toBe("A (copy) (copy)");
    expect(copy.favorite).toBe(false);
    expect(copy.applicationId).toBe("42");
    expect(copy.id).not.toBe(source.id);
    expect(Object.keys(copy)).toEqual(Object.keys(source));
    expect(copy.config).toEqual(source.config);
    copy.config.animation.frames[0].image = "y";
    expect(source.config.animation.frames[0].image).toBe("x");
  });
});

describe("exportProfileJson", () => {
  it("writes the two-space layout byte for byte", () => {
    const profile: Profile = { ...createProfile("Café ✓"), favorite: true, applicationId: "1" };
    profile.config.details = 'say "hi"';
    expect(exportProfileJson(profile)).toBe(`{
  "version": 1,
  "app": "orvi-presence",
  "profile": {
    "name": "Café ✓",
    "applicationId": "1",
    "favorite": false,
    "config": {
      "details": "say \\"hi\\"",
      "state": "",
      "assets": {
        "largeImage": "",
        "largeText": "",
        "smallImage": "",
        "smallText": ""
      },
      "buttons": [
        {
          "label": "",
          "url": ""
        },
        {
          "label": "",
          "url": ""
        }
      ],
      "timestamps": {
        "mode": "elapsed",
        "customStart": null,
        "customEnd": null
      },
      "party": {
        "enabled": false,
        "size": 1,
        "max": 5
      },
      "animation": {
        "enabled": false,
        "frames": [],
        "intervalSeconds": 10
      }
    }
  }
}`);
  });

  it("round-trips through the import with a new identity", () => {
    const profile: Profile = { ...createProfile("Gaming"), favorite: true, applicationId: "77" };
    profile.config.party = { enabled: true, size: 2, max: 4 };
    profile.config.animation.frames = [{ image: "a" }, { image: "" }];
    const back = parseProfileExport(exportProfileJson(profile));
    expect(back).toMatchObject({
      name: "Gaming",
      applicationId: "77",
      favorite: false,
      config: profile.config,
    });
    expect(back.id).not.toBe(profile.id);
    expect(back.updatedAt).toBe(back.createdAt);
  });

  it.each([
    ["My Profile #2", "my-profile-2.orvi.json"],
    ["New Profile (copy)", "new-profile-copy-.orvi.json"],
    ["Café", "caf-.orvi.json"],
    ["%%% ###", "-.orvi.json"],
    ["", ".orvi.json"],
    ["Keep_this-One", "keep_this-one.orvi.json"],
  ])("names the file for %j as %j", (name, file) => {
    expect(exportFileName(name)).toBe(file);
  });
});

describe("parseProfileExport failures", () => {
  it.each([
    ["", invalidJsonMessage],
    ["{", invalidJsonMessage],
    ["null", notAnExportMessage],
    ["{}", notAnExportMessage],
    ["[]", notAnExportMessage],
    ["5", notAnExportMessage],
    ['"text"', notAnExportMessage],
    [
      '{"version":"1","app":"orvi-presence","profile":{"name":"","applicationId":""}}',
      notAnExportMessage,
    ],
    [
      '{"version":2,"app":"orvi-presence","profile":{"name":"","applicationId":""}}',
      notAnExportMessage,
    ],
    [
      '{"version":1,"app":"Orvi-presence","profile":{"name":"","applicationId":""}}',
      notAnExportMessage,
    ],
    ...[undefined, null, false, 0, ""].map((p) => [exportFile(p), notAnExportMessage]),
    // A header fault is reported before a profile fault.
    ['{"version":2,"app":"orvi-presence","profile":true}', notAnExportMessage],
    [exportFile({ name: "x" }), missingFieldsMessage],
    [exportFile({ name: 1, applicationId: "" }), missingFieldsMessage],
    [exportFile(true), missingFieldsMessage],
    [exportFile(["x"]), missingFieldsMessage],
  ])("refuses %j with %j", (text, message) => {
    expect(() => parseProfileExport(text)).toThrow(new Error(message));
  });

  const nested = (depth: number) => "[".repeat(depth) + "]".repeat(depth);
  it.each([
    ["a bare nest 3,000 deep", nested(3000), invalidJsonMessage],
    [
      "a nest 3,000 deep inside the config",
      exportFile({ name: "n", applicationId: "", config: { x: "@" } }).replace('"@"', nested(3000)),
      invalidJsonMessage,
    ],
    ["brackets inside texts", exportFile({ name: "[".repeat(3000), applicationId: "" }), null],
    [
      "a text past the size cap",
      exportFile({ name: "x".repeat(maxProfileFileBytes), applicationId: "" }),
      tooLargeMessage,
    ],
  ])("ends %s in a message of its own", (_, text, message) => {
    if (message) expect(() => parseProfileExport(text)).toThrow(new Error(message));
    else expect(parseProfileExport(text).name).toHaveLength(3000);
  });

  it("accepts version 1.0, empty texts, and ignores the file's favourite and extra members", () => {
    const p = parseProfileExport(
      '{"version":1.0,"app":"orvi-presence","profile":{"name":" ","applicationId":"","favorite":true,"id":"x"}}',
    );
    expect(p).toMatchObject({ name: " ", applicationId: "", favorite: false });
    expect(p.id).not.toBe("x");
    expect(p.config).toEqual(defaultPresenceConfig);
  });
});

describe("normalizePresenceConfig", () => {
  it.each([undefined, null, false, 0, "", "text", [1, 2], 7])(
    "gives the defaults for %j",
    (value) => {
      expect(normalizePresenceConfig(value)).toEqual(defaultPresenceConfig);
    },
  );

  it("completes records, keeps unknown nested members and drops unknown top-level ones", () => {
    const c = normalizePresenceConfig({
      details: null,
      state: "",
      assets: { largeImage: "logo", extra: 1 },
      extra: true,
      animation: { frames: [{ image: "a" }] },
    });
    expect(Object.keys(c)).toEqual(Object.keys(defaultPresenceConfig));
    expect(c.details).toBe("");
    expect(c.assets).toEqual({
      largeImage: "logo",
      largeText: "",
      smallImage: "",
      smallText: "",
      extra: 1,
    });
    expect(c.animation).toEqual({ enabled: false, frames: [{ image: "a" }], intervalSeconds: 10 });
  });

  it.each([
    [
      [
        { label: "a", url: "1" },
        { label: "b", url: "2" },
        { label: "c", url: "3" },
      ],
      [
        { label: "a", url: "1" },
        { label: "b", url: "2" },
      ],
    ],
    [
      [{ label: "a" }],
      [
        { label: "a", url: "" },
        { label: "", url: "" },
      ],
    ],
    [
      undefined,
      [
        { label: "", url: "" },
        { label: "", url: "" },
      ],
    ],
    [
      "no list",
      [
        { label: "", url: "" },
        { label: "", url: "" },
      ],
    ],
    [
      [7, { url: 5, label: "x" }],
      [
        { label: "", url: "" },
        { label: "x", url: "" },
      ],
    ],
  ])("always gives two buttons for %j", (buttons, expected) => {
    expect(normalizePresenceConfig({ buttons }).buttons).toEqual(expected);
  });

  it("replaces members of the wrong type by their defaults", () => {
    const c = normalizePresenceConfig({
      details: 5,
      state: { a: 1 },
      assets: { largeImage: null, smallText: 3 },
      timestamps: { mode: 1, customStart: 5, customEnd: "2026-01-01T10:00" },
      party: { enabled: "yes", size: "3", max: 2.5 },
      animation: { enabled: 1, frames: { image: "x" }, intervalSeconds: "10" },
    });
    expect(c.details).toBe("");
    expect(c.state).toBe("");
    expect(c.assets).toEqual(defaultPresenceConfig.assets);
    expect(c.timestamps).toEqual({
      mode: "elapsed",
      customStart: null,
      customEnd: "2026-01-01T10:00",
    });
    expect(c.party).toEqual(defaultPresenceConfig.party);
    expect(c.animation).toEqual(defaultPresenceConfig.animation);
    const frames = normalizePresenceConfig({ animation: { frames: ["x", { image: 4 }, {}] } })
      .animation.frames;
    expect(frames).toEqual([{ image: "" }, { image: "" }, {}]);
  });

  it.each([
    [
      { size: 1e15, max: 0 },
      { size: 2 ** 31 - 1, max: 1 },
    ],
    [
      { size: -3, max: 2 ** 31 },
      { size: 1, max: 2 ** 31 - 1 },
    ],
    [
      { size: 7, max: 5 },
      { size: 7, max: 5 },
    ],
    [
      { size: 1e300, max: -1e300 },
      { size: 2 ** 31 - 1, max: 1 },
    ],
  ])("brings party figures %j into the signed 32-bit range from 1", (party, expected) => {
    expect(normalizePresenceConfig({ party }).party).toEqual({ enabled: false, ...expected });
  });

  it.each([
    [0, 1],
    [-5, 1],
    [0.25, 1],
    [7, 7],
    [2.5, 2.5],
  ])("brings a rotation interval of %j seconds to %j", (intervalSeconds, expected) => {
    expect(
      normalizePresenceConfig({ animation: { intervalSeconds } }).animation.intervalSeconds,
    ).toBe(expected);
  });

  it("never lets a __proto__ member reach a prototype", () => {
    const text =
      '{"version":1,"app":"orvi-presence","profile":{"name":"n","applicationId":"","config":' +
      '{"__proto__":{"polluted":1},"assets":{"__proto__":{"polluted":1}},' +
      '"animation":{"frames":[{"__proto__":{"polluted":1},"image":"a"}]}}}}';
    expect(text).toContain('"__proto__"');
    const p = parseProfileExport(text);
    const assets = p.config.assets as unknown as Record<string, unknown>;
    expect(Object.getPrototypeOf(assets)).toBe(Object.prototype);
    expect(Object.keys(assets)).not.toContain("__proto__");
    expect(Object.keys(p.config.animation.frames[0])).toEqual(["image"]);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect(Object.assign({}, p.config.animation.frames[0])).toEqual({ image: "a" });
  });
});

describe("lone UTF-16 surrogates", () => {
  // What "\\ud800" in a file gives: texts no UTF-8 message can carry. A whole pair stays.
  const profile = {
    ...createProfile("Name \ud800"),
    config: {
      ...defaultPresenceConfig,
      details: "a\ud800b \ud83d\ude00",
      state: "\udc00",
      buttons: [{ label: "x\udbff", url: "https://a.example/\ud800" }],
      animation: { enabled: true, frames: [{ image: "\udfff" }], intervalSeconds: 5 },
    },
  };
  it.each<[string, () => Profile]>([
    ["an import", () => parseProfileExport(exportFile(profile))],
    ["a stored document", () => repairStoredProfiles([profile])[0]],
  ])("are replaced by U+FFFD where %s enters the model", (_, read) => {
    const got = read();
    expect(got.name).toBe("Name \ufffd");
    expect(got.config.details).toBe("a\ufffdb \ud83d\ude00");
    expect(got.config.state).toBe("\ufffd");
    expect(got.config.buttons[0]).toEqual({ label: "x\ufffd", url: "https://a.example/\ufffd" });
    expect(got.config.animation.frames).toEqual([{ image: "\ufffd" }]);
  });
});
