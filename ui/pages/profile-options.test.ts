import { describe, expect, it } from "vitest";
import { createProfile } from "../model/profiles";
import { profileOptions } from "./profile-options";

describe("profile list entries", () => {
  it.each([
    ["Gaming", "Gaming"],
    ["x".repeat(48), "x".repeat(48)],
    ["x".repeat(100), `${"x".repeat(47)}…`],
    // Characters, not UTF-16 units: no half of an emoji is left behind.
    ["🎮".repeat(60), `${"🎮".repeat(47)}…`],
  ])("%j is listed as %j, under its id", (name, label) => {
    const profile = { ...createProfile(), name };
    expect(profileOptions([profile])).toEqual([{ value: profile.id, label }]);
  });
});
