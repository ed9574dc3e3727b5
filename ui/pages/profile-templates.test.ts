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

describe("template table", () => {
  it("addresses artwork under the maker's server /rpc path", () => {
    expect(templateArtBaseUrl).toBe(`${buildSettings.serverUrl}/rpc`);
    expect(templateImageUrl("code")).toBe(`${buildSettings.serverUrl}/rpc/code.png`);
    const used = profileTemplates.flatMap((t) => [
      t.config.assets.largeImage,
      t.config.assets.smallImage,
      ...t.config.animation.frames.map((f) => f.image),
    ]);
    for (const url of used.filter((u) => u !== "")) {
      expect(url).toBe(templateImageUrl(url.slice(templateArtBaseUrl.length + 1, -".png".length)));
    }
  });

  it("gives every template a complete configuration in the model's member order", () => {
    for (const t of profileTemplates) {
      expect(Object.keys(t.config)).toEqual(Object.keys(defaultPresenceConfig));
      expect(Object.keys(t.config.assets)).toEqual(Object.keys(defaultPresenceConfig.assets));
      expect(Object.keys(t.config.timestamps)).toEqual(
        Object.keys(defaultPresenceConfig.timestamps),
      );
      expect(t.config.buttons).toHaveLength(2);
    }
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
    expect(config.timestamps).toEqual({
      mode: "elapsed",
      customStart: null,
      customEnd: "2030-01-01T10:00",
    });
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
    expect(a).toMatchObject({
      name: "Cyberpunk",
      applicationId: "",
      favorite: false,
      config: template.config,
    });
    expect(a.createdAt).toBe(a.updatedAt);
    expect(a.id).not.toBe(b.id);
    a.config.animation.frames[0].image = "mine";
    expect(b.config.animation.frames[0].image).toBe(templateImageUrl("neon"));
    expect(template.config.animation.frames[0].image).toBe(templateImageUrl("neon"));
  });
});
