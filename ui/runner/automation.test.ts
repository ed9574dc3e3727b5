import { afterEach, describe, expect, it } from "vitest";
import type { ProcessRule, ScheduleBlock } from "../model/types";
import { matchProcessRules, matchSchedule, parseClockMinutes } from "./automation";
import { useSettingsStore } from "../stores/settings-store";
import { useRunnerStore } from "../stores/runner-store";
import { cleanUpRun, freshRun } from "../test/runner-harness";

afterEach(cleanUpRun);

const block = (start: string, end: string, profileId = "p", enabled = true): ScheduleBlock => ({
  id: `${start}-${end}-${profileId}`,
  profileId,
  start,
  end,
  label: "",
  enabled,
});
const rule = (processName: string, profileId = "p", enabled = true): ProcessRule => ({
  id: processName,
  processName,
  profileId,
  enabled,
});
const at = (hh: number, mm: number, ss = 0) => new Date(2026, 11, 14, hh, mm, ss);

describe("parseClockMinutes", () => {
  it.each([
    ["08:30", 510],
    ["22:00", 1320],
    ["8", 480],
    ["", 0],
    ["23:59:59", 1439],
    ["07:5", 425],
  ])("%j is minute %i", (text, minutes) => expect(parseClockMinutes(text)).toBe(minutes));
});

describe("matchSchedule", () => {
  const scheduleWith = (...schedule: ScheduleBlock[]) =>
    useSettingsStore.getState().updateAutomation({ schedulerEnabled: true, schedule });

  it.each([
    [block("22:00", "06:00"), [at(22, 0), at(23, 59), at(0, 0), at(5, 59)], [at(6, 0), at(21, 59)]],
    [block("08:00", "17:00"), [at(8, 0), at(16, 59), at(16, 59, 59)], [at(17, 0), at(7, 59)]],
    [block("09:00", "09:00"), [], [at(9, 0), at(12, 0), at(8, 59)]],
    [block("", "06:00"), [at(0, 0), at(5, 59)], [at(6, 0), at(23, 59)]],
  ])("block %j holds the right minutes", (b, inside, outside) => {
    scheduleWith(b);
    for (const moment of inside) expect(matchSchedule(moment), moment.toTimeString()).toBe("p");
    for (const moment of outside) expect(matchSchedule(moment), moment.toTimeString()).toBeNull();
  });

  it("takes the first enabled block, skipping disabled ones, and nothing while the scheduler is off", () => {
    scheduleWith(
      block("00:00", "23:59", "disabled", false),
      block("10:00", "12:00", "first"),
      block("09:00", "13:00", "second"),
    );
    expect(matchSchedule(at(11, 0))).toBe("first");
    expect(matchSchedule(at(12, 30))).toBe("second");
    useSettingsStore.getState().updateAutomation({ schedulerEnabled: false });
    expect(matchSchedule(at(11, 0))).toBeNull();
  });
});

describe("matchProcessRules", () => {
  it.each([
    [["code.exe", "zsh"], [rule("code.exe")], "p"],
    [["code.exe"], [rule("Code.EXE")], "p"],
    [["code.exe"], [rule("code")], null],
    [["code.exe"], [rule("code.exe ")], null],
    [["code.exe"], [rule("code.exe", "off", false), rule("code.exe", "on")], "on"],
    [["a.exe", "b.exe"], [rule("b.exe", "b"), rule("a.exe", "a")], "b"],
    [[], [rule("code.exe")], null],
  ])("with %j and rules %j gives %j", (running, processRules, expected) => {
    useSettingsStore.getState().updateAutomation({ processDetectionEnabled: true, processRules });
    useRunnerStore.setState({ automationProcessList: running });
    expect(matchProcessRules()).toBe(expected);
    useSettingsStore.getState().updateAutomation({ processDetectionEnabled: false });
    expect(matchProcessRules()).toBeNull();
  });
});

describe("automation in the tick", () => {
  async function liveWithRules(options: {
    rules?: (ids: Record<string, string>) => ProcessRule[];
    blocks?: (ids: Record<string, string>) => ScheduleBlock[];
  }) {
    const h = await freshRun();
    const ids = Object.fromEntries(
      ["manual", "ruled", "scheduled"].map((n) => [n, h.addProfile(n).id]),
    );
    h.stores.useSettingsStore.getState().updateAutomation({
      processDetectionEnabled: options.rules !== undefined,
      processRules: options.rules?.(ids) ?? [],
      schedulerEnabled: options.blocks !== undefined,
      schedule: options.blocks?.(ids) ?? [],
    });
    return { h, ids };
  }
  const allDay = (profileId: string) => block("00:00", "23:59", profileId);

  it("lets a matching rule replace a manual start before its first send, with source process", async () => {
    const { h, ids } = await liveWithRules({
      rules: (i) => [rule("code.exe", i.ruled)],
      blocks: (i) => [allDay(i.scheduled)],
    });
    h.fake.processes = ["code.exe"];
    const manual = h.stores.useProfileStore.getState().profiles.find((p) => p.id === ids.manual)!;
    await h.runner.startProfile(manual);
    expect(h.run()).toMatchObject({ runningProfileId: ids.ruled, automationSource: "process" });
    expect(h.sentPayloads().map((p) => p.details)).toEqual(["ruled"]);
    expect(h.discordCalls()).toEqual([
      "discord_connect",
      "get_processes",
      "discord_is_connected",
      "discord_set_activity",
    ]);
  });

  it("uses the scheduler when no rule matches, with source scheduler", async () => {
    const { h, ids } = await liveWithRules({
      rules: (i) => [rule("game.exe", i.ruled)],
      blocks: (i) => [allDay(i.scheduled)],
    });
    await h.runner.startProfile(
      h.stores.useProfileStore.getState().profiles.find((p) => p.id === ids.manual)!,
    );
    expect(h.run()).toMatchObject({
      runningProfileId: ids.scheduled,
      automationSource: "scheduler",
    });
  });

  it.each([
    ["a deleted profile", "gone"],
    ["an empty profile id", ""],
  ])("lets a matching rule naming %s shadow the blocks: no switch", async (_, target) => {
    const { h, ids } = await liveWithRules({
      rules: () => [rule("code.exe", target)],
      blocks: (i) => [allDay(i.scheduled)],
    });
    h.fake.processes = ["code.exe"];
    await h.runner.startProfile(
      h.stores.useProfileStore.getState().profiles.find((p) => p.id === ids.manual)!,
    );
    expect(h.run()).toMatchObject({ runningProfileId: ids.manual, automationSource: "manual" });
  });

  it("checks again only more than 10 s after the last check, and keeps the source when the target is live", async () => {
    const { h, ids } = await liveWithRules({ rules: (i) => [rule("code.exe", i.ruled)] });
    const ruled = h.stores.useProfileStore.getState().profiles.find((p) => p.id === ids.ruled)!;
    await h.runner.startProfile(ruled);
    h.fake.processes = ["code.exe"];
    await h.advance(10000);
    expect(h.fake.callsOf("get_processes").length).toBe(1);
    await h.advance(1000);
    expect(h.run()).toMatchObject({ runningProfileId: ids.ruled, automationSource: "manual" });
    expect(h.fake.callsOf("get_processes").length).toBe(2);
  });

  it("keeps the previous process list when the refresh is rejected", async () => {
    const { h, ids } = await liveWithRules({ rules: (i) => [rule("code.exe", i.ruled)] });
    const manual = h.stores.useProfileStore.getState().profiles.find((p) => p.id === ids.manual)!;
    h.fake.reject("get_processes", "refresh failed");
    await h.runner.startProfile(manual);
    expect(h.run()).toMatchObject({ runState: "running", runningProfileId: ids.manual });
    expect(h.sentPayloads()).toHaveLength(1);
  });

  it.each(["paused", "stopped", "error"] as const)(
    "never switches a run that is %s",
    async (state) => {
      const { h, ids } = await liveWithRules({ blocks: (i) => [allDay(i.scheduled)] });
      h.stores.useRunStateStore.setState({ runState: state, runningProfileId: ids.manual });
      await h.advance(15000);
      expect(h.run().runningProfileId).toBe(ids.manual);
      // The scheduler alone needs no process list, and no text uses a process value.
      expect(h.fake.callsOf("get_processes")).toEqual([]);
    },
  );

  it("outside the shell leaves the process list empty and still follows the scheduler", async () => {
    const h = await freshRun({ shell: false });
    const a = h.addProfile("a");
    const b = h.addProfile("b");
    h.stores.useSettingsStore.getState().updateAutomation({
      schedulerEnabled: true,
      schedule: [allDay(b.id)],
      processDetectionEnabled: true,
      processRules: [rule("code.exe", a.id)],
    });
    await h.runner.startProfile(a);
    expect(h.runnerState().automationProcessList).toEqual([]);
    expect(h.run()).toMatchObject({ runningProfileId: b.id, automationSource: "scheduler" });
  });
});
