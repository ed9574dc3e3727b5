import { describe, expect, it } from "vitest";
import { buildSettings } from "../build-settings";
import { defaultPresenceConfig } from "../model";
import {
  makeTemplateConfig,
  profileFromTemplate,
  profileTemplates,
  templateArtBaseUrl,
  templateImageUrl,
} from "./profile-templates";

const byId = (id: string) => profileTemplates.find((t) => t.id === id)!;
const artNames = [
  "code", "git", "terminal", "gaming", "trophy", "live", "camera", "music", "headphones",
  "sakura", "coffee", "study", "fitness", "art", "neon", "moon", "briefcase", "minimal",
];

describe("template table", () => {
  it("lists the sixteen templates in order with their glyph code points", () => {
    expect(profileTemplates.map((t) => t.id)).toEqual([
      "developer", "terminal", "gaming", "ranked", "streaming", "music", "anime", "study",
      "focus", "fitness", "art", "cyberpunk", "dark", "business", "afk", "minimal",
    ]);
    expect([...byId("developer").glyph].map((c) => c.codePointAt(0))).toEqual([0x2328, 0xfe0f]);
    expect([...byId("fitness").glyph].map((c) => c.codePointAt(0))).toEqual([0x1f3cb, 0xfe0f]);
    expect(profileTemplates.every((t) => /^#[0-9a-f]{6}$/.test(t.accent))).toBe(true);
  });

  it("addresses artwork under the maker's server /rpc path and uses all eighteen pictures", () => {
    expect(templateArtBaseUrl).toBe(`${buildSettings.serverUrl}/rpc`);
    expect(templateImageUrl("code")).toBe(`${buildSettings.serverUrl}/rpc/code.png`);
    const used = new Set(
      profileTemplates.flatMap((t) => [
        t.config.assets.largeImage,
        t.config.assets.smallImage,
        ...t.config.animation.frames.map((f) => f.image),
      ]),
    );
    used.delete("");
    expect([...used].sort()).toEqual(artNames.map(templateImageUrl).sort());
  });

  it("gives every template a complete configuration in the model's member order", () => {
    for (const t of profileTemplates) {
      expect(Object.keys(t.config)).toEqual(Object.keys(defaultPresenceConfig));
      expect(Object.keys(t.config.assets)).toEqual(Object.keys(defaultPresenceConfig.assets));
      expect(Object.keys(t.config.timestamps)).toEqual(Object.keys(defaultPresenceConfig.timestamps));
      expect(t.config.buttons).toHaveLength(2);
    }
  });

  it("holds the configured rows and defaults elsewhere", () => {
    expect(byId("developer").config).toEqual({
      ...defaultPresenceConfig,
      details: "Writing code · {time}",
      state: "CPU {cpu} · RAM {ram}",
      assets: {
        largeImage: templateImageUrl("code"),
        largeText: "Visual Studio Code",
        smallImage: templateImageUrl("git"),
        smallText: "{username}@{computer}",
      },
      buttons: [{ label: "My GitHub", url: expect.stringMatching(/^https:\/\/[^/]+$/) }, { label: "", url: "" }],
    });
    expect(byId("ranked").config.party).toEqual({ enabled: true, size: 2, max: 5 });
    expect(byId("focus").config.timestamps).toEqual({ mode: "countdown", customStart: null, customEnd: null });
    expect(byId("art").config.buttons[0]).toEqual({ label: "My portfolio", url: "https://" });
    expect(byId("cyberpunk").config.animation).toEqual({
      enabled: true,
      frames: ["neon", "art", "code"].map((n) => ({ image: templateImageUrl(n) })),
      intervalSeconds: 10,
    });
    expect(byId("minimal").config).toMatchObject({
      details: "{username}",
      state: "{time}",
      assets: { largeImage: templateImageUrl("minimal"), largeText: "", smallImage: "", smallText: "" },
      timestamps: { mode: "none" },
    });
    expect(byId("terminal").config.details).toBe("{computer} \u2014 {username}");
  });
});

describe("makeTemplateConfig", () => {
  it("merges assets and timestamps member by member and replaces other members whole", () => {
    const config = makeTemplateConfig({
      assets: { largeText: "hi" },
      timestamps: { customEnd: "2030-01-01T10:00" },
      party: { enabled: true, size: 3, max: 4 },
    });
    expect(config.assets).toEqual({ ...defaultPresenceConfig.assets, largeText: "hi" });
    expect(config.timestamps).toEqual({ mode: "elapsed", customStart: null, customEnd: "2030-01-01T10:00" });
    expect(config.party).toEqual({ enabled: true, size: 3, max: 4 });
    config.buttons[0].label = "changed";
    expect(defaultPresenceConfig.buttons[0].label).toBe("");
  });
});

describe("profileFromTemplate", () => {
  it("makes an independent profile with fresh identity each time", () => {
    const template = byId("cyberpunk");
    const a = profileFromTemplate(template);
    const b = profileFromTemplate(template);
    expect(a).toMatchObject({ name: "Cyberpunk", applicationId: "", favorite: false, config: template.config });
    expect(a.createdAt).toBe(a.updatedAt);
    expect(a.id).not.toBe(b.id);
    a.config.animation.frames[0].image = "mine";
    expect(b.config.animation.frames[0].image).toBe(templateImageUrl("neon"));
    expect(template.config.animation.frames[0].image).toBe(templateImageUrl("neon"));
  });
});
