import { afterEach, describe, expect, it } from "vitest";
import { cleanUpRun, freshRun } from "../test/runner-harness";
import { resetStores } from "../test/reset-stores";
import { sharedProcessList } from "./process-list";
import type { ProcessRule } from "../model/types";

afterEach(cleanUpRun);

describe("sharedProcessList", () => {
  it("shares a request under way and a fresh answer, and asks again once it is older", async () => {
    const h = await freshRun();
    h.fake.processes = ["code.exe"];
    const gate = h.fake.hold("get_processes");
    const first = sharedProcessList(1000);
    const second = sharedProcessList(0);
    await gate.arrived;
    gate.release();
    expect(await first).toEqual(["code.exe"]);
    expect(await second).toEqual(["code.exe"]);
    await h.advance(1000);
    expect(await sharedProcessList(1000)).toEqual(["code.exe"]);
    expect(h.fake.callsOf("get_processes")).toHaveLength(1);
    await h.advance(1);
    h.fake.processes = [];
    expect(await sharedProcessList(1000)).toEqual([]);
    expect(h.fake.callsOf("get_processes")).toHaveLength(2);
  });

  it("hands a rejection to every caller that shared it and does not remember it", async () => {
    const h = await freshRun();
    h.fake.reject("get_processes", "scan failed");
    const both = [sharedProcessList(5000), sharedProcessList(5000)];
    for (const p of both) await expect(p).rejects.toBe("scan failed");
    h.fake.answer("get_processes", ["a.exe"]);
    expect(await sharedProcessList(5000)).toEqual(["a.exe"]);
    expect(h.fake.callsOf("get_processes")).toHaveLength(2);
  });

  it("lets a request that outlives a program start answer its callers but not the new run", async () => {
    const h = await freshRun();
    h.fake.processes = ["old.exe"];
    const gate = h.fake.hold("get_processes");
    const stale = sharedProcessList(5000);
    await gate.arrived;
    resetStores();
    gate.release();
    expect(await stale).toEqual(["old.exe"]);
    h.fake.processes = ["new.exe"];
    expect(await sharedProcessList(5000)).toEqual(["new.exe"]);
    expect(h.fake.callsOf("get_processes")).toHaveLength(2);
  });
});

describe("process scans of a live run", () => {
  const rule = (processName: string, profileId: string): ProcessRule => ({
    id: processName,
    processName,
    profileId,
    enabled: true,
  });

  async function liveMinute(details: string, automation: { rules: boolean }) {
    const h = await freshRun();
    const other = h.addProfile("other");
    const live = h.addProfile("live", (c) => (c.details = details));
    h.stores.useSettingsStore.getState().updateAutomation({
      processDetectionEnabled: automation.rules,
      processRules: automation.rules ? [rule("game.exe", other.id)] : [],
      schedulerEnabled: true,
      schedule: [],
    });
    const times: number[] = [];
    h.fake.answer("get_processes", () => {
      times.push(Date.now());
      return ["cs2.exe"];
    });
    await h.runner.startProfile(live);
    await h.advance(60_000);
    return { h, times };
  }

  it("asks once per refresh period for the variables and the automation together", async () => {
    const { h, times } = await liveMinute("{steam.game}", { rules: true });
    const { variableRefreshMs } = h.variables;
    // Twelve refresh periods; alone, the automation would have asked six times more.
    expect(times.length).toBeGreaterThanOrEqual(12);
    expect(times.length).toBeLessThanOrEqual(13);
    for (let i = 1; i < times.length; i++)
      expect(times[i] - times[i - 1]).toBeGreaterThanOrEqual(variableRefreshMs / 2);
    expect(h.runnerState().automationProcessList).toEqual(["cs2.exe"]);
    expect(h.sentPayloads().at(-1)?.details).toBe("Counter-Strike 2");
  });

  it("asks only for the automation when no text uses a process value", async () => {
    const { times } = await liveMinute("CPU {cpu}", { rules: true });
    // The first check with the start, then one more than 10 s after each.
    expect(times).toHaveLength(6);
  });

  it("never scans while automation has no rule and no text uses a process value", async () => {
    const { h, times } = await liveMinute("CPU {cpu} at {time}", { rules: false });
    expect(times).toEqual([]);
    expect(h.fake.callsOf("get_system_stats").length).toBeGreaterThanOrEqual(12);
    expect(h.run().runState).toBe("running");
  });
});
