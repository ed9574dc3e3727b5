import { describe, expect, it } from "vitest";
import { defaultPresenceConfig } from "./defaults";
import { createProfile } from "./profiles";
import { repairStoredProfiles } from "./stored-profiles";
import type { Profile } from "./types";

describe("repairStoredProfiles", () => {
  it("mends a damaged profile member by member and hands sound ones back as they are", () => {
    const sound = createProfile("Sound");
    sound.config.details = "kept";
    const withoutConfig: Partial<Profile> = createProfile("No config");
    delete withoutConfig.config;
    const damaged = {
      ...createProfile("Damaged"),
      favorite: "yes",
      applicationId: 5,
      config: { details: 9, state: "ok", party: { enabled: true, size: 1e15 }, buttons: "none" },
    };
    const [a, b, c] = repairStoredProfiles([sound, withoutConfig, damaged]);
    expect(a).toBe(sound);
    expect(b).toEqual({ ...withoutConfig, config: defaultPresenceConfig });
    expect(Object.keys(b)).toEqual(Object.keys(sound));
    expect(c).toMatchObject({
      id: damaged.id,
      name: "Damaged",
      favorite: false,
      applicationId: "",
    });
    expect(c.config).toEqual({
      ...defaultPresenceConfig,
      state: "ok",
      party: { enabled: true, size: 2 ** 31 - 1, max: 5 },
    });
  });

  it("gives identity and stamps to a bare record and leaves out entries that are no record", () => {
    const repaired = repairStoredProfiles([
      null,
      7,
      "p",
      [],
      { updatedAt: "2026-01-01T00:00:00.000Z" },
    ]);
    expect(repaired).toHaveLength(1);
    expect(repaired[0]).toMatchObject({
      name: "New Profile",
      createdAt: "2026-01-01T00:00:00.000Z",
      updatedAt: "2026-01-01T00:00:00.000Z",
    });
    expect(repaired[0].id).toMatch(/^[0-9a-f-]{36}$/);
    expect(repairStoredProfiles({ not: "a list" })).toEqual([]);
  });
});
