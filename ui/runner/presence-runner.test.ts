import { afterEach, describe, expect, it, vi } from "vitest";
import type { ActivityPayload } from "../bridge/commands";
import type { Profile } from "../model/types";
import type { RunStateFields, RunStateStore } from "../stores/run-state-store";
import { resetStores } from "../test/reset-stores";
import { cleanUpRun, freshRun, launchMoment } from "../test/runner-harness";

afterEach(cleanUpRun);

const fieldsOf = ({ setRunning, setStopped, setPaused, setError, ...fields }: RunStateStore) => (
  void [setRunning, setStopped, setPaused, setError],
  fields
);

describe("run state actions", () => {
  const before: RunStateFields = {
    runState: "paused",
    runningProfileId: "p",
    connectedAppId: "app",
    error: "old",
    automationSource: "process",
    startedAt: 1,
    pausedAt: 2,
  };
  it.each<[string, (s: RunStateStore) => void, RunStateFields]>([
    [
      "setRunning",
      (s) => s.setRunning("q", "app2"),
      {
        runState: "running",
        runningProfileId: "q",
        connectedAppId: "app2",
        error: null,
        automationSource: "manual",
        startedAt: 5000,
        pausedAt: null,
      },
    ],
    [
      "setStopped",
      (s) => s.setStopped(),
      {
        runState: "stopped",
        runningProfileId: null,
        connectedAppId: null,
        error: "old",
        automationSource: null,
        startedAt: null,
        pausedAt: null,
      },
    ],
    ["setPaused", (s) => s.setPaused(), { ...before, pausedAt: 5000 }],
    [
      "setError",
      (s) => s.setError("bad"),
      { ...before, runState: "error", connectedAppId: null, error: "bad", pausedAt: null },
    ],
  ])("%s", async (_, act, after) => {
    const h = await freshRun();
    h.stores.useRunStateStore.setState(before);
    vi.setSystemTime(5000);
    act(h.run());
    expect(fieldsOf(h.run())).toEqual(after);
  });
});

describe("start", () => {
  it("connects, then sends the payload at once (no process scan while no rule needs one)", async () => {
    const h = await freshRun();
    const profile = h.addProfile("Coding");
    await h.runner.startProfile(profile);
    expect(h.discordCalls()).toEqual(["discord_connect", "discord_set_activity"]);
    expect(h.fake.callsOf("discord_connect")[0].args).toEqual({
      appId: h.runner.discordApplicationId,
    });
    expect(h.fake.discord.activity).toMatchObject({
      details: "Coding",
      startTimestamp: Math.floor(launchMoment / 1000),
    });
    expect(h.run()).toMatchObject({
      runState: "running",
      runningProfileId: profile.id,
      connectedAppId: h.runner.discordApplicationId,
      automationSource: "manual",
      startedAt: launchMoment,
      error: null,
    });
  });

  it("broadcasts under the built-in application whatever the profile's own id", async () => {
    const h = await freshRun();
    await h.runner.startProfile({ ...h.addProfile("A"), applicationId: "999999999999999999" });
    expect(h.fake.discord.appId).toBe(h.runner.discordApplicationId);
  });

  it("sends only when the payload text changes", async () => {
    const h = await freshRun();
    const profile = h.addProfile("A", (c) => (c.state = "{fps}"));
    await h.runner.startProfile(profile);
    await h.advance(3000);
    expect(h.sentPayloads()).toHaveLength(1);
    h.variables.setVariableValues({ fps: "60+" });
    await h.advance(1000);
    expect(h.sentPayloads().map((p) => p.state)).toEqual([null, "60+"]);
    h.stores.useProfileStore
      .getState()
      .update(profile.id, { config: { ...profile.config, details: "Edited" } });
    // The tick on the refresh's five-second beat: the refresh answers after it, and since no
    // game runs its {fps} goes out at the tick after.
    await h.advance(1000);
    expect(h.sentPayloads().map((p) => p.details)).toEqual(["A", "A", "Edited"]);
    expect(new Set(h.sentPayloads().map((p) => p.startTimestamp)).size).toBe(1);
  });

  it("moves the rotation at the first tick after each boundary", async () => {
    const h = await freshRun();
    const profile = h.addProfile("A", (c) => {
      c.animation = {
        enabled: true,
        frames: [{ image: "f0" }, { image: "f1" }],
        intervalSeconds: 5,
      };
    });
    await h.runner.startProfile(profile);
    await h.advance(11000);
    expect(h.sentPayloads().map((p) => p.largeImage)).toEqual(["f0", "f1", "f0"]);
  });

  it("switches over the held connection without a clear, and restarts the live profile afresh", async () => {
    const h = await freshRun();
    const a = h.addProfile("A");
    const b = h.addProfile("B");
    await h.runner.startProfile(a);
    await h.advance(1500);
    h.fake.clearCalls();
    await h.runner.startProfile(b);
    expect(h.discordCalls(false)).toEqual(["discord_is_connected", "discord_set_activity"]);
    expect(h.run()).toMatchObject({ runningProfileId: b.id, startedAt: launchMoment + 1500 });
    await h.runner.startProfile(b);
    expect(h.sentPayloads().map((p) => p.details)).toEqual(["B", "B"]);
  });

  it("connects afresh when the held connection is no longer confirmed", async () => {
    const h = await freshRun();
    await h.runner.startProfile(h.addProfile("A"));
    h.fake.answer("discord_is_connected", false);
    h.fake.clearCalls();
    await h.runner.startProfile(h.addProfile("B"));
    expect(h.discordCalls(false)).toEqual([
      "discord_is_connected",
      "discord_connect",
      "discord_set_activity",
    ]);
  });

  it("puts a rejected connect into error, keeping the previous profile id", async () => {
    const h = await freshRun();
    const a = h.addProfile("A");
    const text =
      "Could not reach Discord. Is the desktop app running? (Couldn't connect to the Discord IPC socket)";
    h.fake.reject("discord_connect", text);
    await expect(h.runner.startProfile(a)).resolves.toBeUndefined();
    expect(h.run()).toMatchObject({
      runState: "error",
      error: text,
      runningProfileId: null,
      connectedAppId: null,
    });
    expect(h.sentPayloads()).toHaveLength(0);
  });

  it("puts a rejected send into error, stops ticking, and connects afresh at the next start", async () => {
    const h = await freshRun();
    const a = h.addProfile("A");
    await h.runner.startProfile(a);
    h.fake.reject("discord_set_activity", "Discord IPC error: failed to write whole buffer");
    h.stores.useProfileStore
      .getState()
      .update(a.id, { name: "renamed", config: { ...a.config, details: "B" } });
    await h.advance(1000);
    expect(h.run()).toMatchObject({
      runState: "error",
      error: "Discord IPC error: failed to write whole buffer",
      runningProfileId: a.id,
      connectedAppId: null,
    });
    h.fake.clearCalls();
    await h.advance(5000);
    expect(h.discordCalls(false)).toEqual([]);
    h.fake.answer("discord_set_activity", null);
    await h.runner.startProfile(a);
    expect(h.discordCalls(false)).toEqual(["discord_connect", "discord_set_activity"]);
    expect(h.run()).toMatchObject({ runState: "running", error: null });
  });

  it("sends nothing once the live profile is deleted", async () => {
    const h = await freshRun();
    const a = h.addProfile("A", (c) => (c.state = "{fps}"));
    await h.runner.startProfile(a);
    h.stores.useProfileStore.getState().remove(a.id);
    h.variables.setVariableValues({ fps: "60+" });
    await h.advance(3000);
    expect(h.sentPayloads()).toHaveLength(1);
    expect(h.run().runState).toBe("running");
  });

  it("outside the shell makes no connection call and ends in error at the first send", async () => {
    const h = await freshRun({ shell: false });
    await h.runner.startProfile(h.addProfile("A"));
    expect(h.run().runState).toBe("error");
    expect(h.run().error).toMatch(/bridge/);
  });
});

describe("pause, resume, stop", () => {
  it("pause clears and keeps the connection; resume sends at once with a new start time", async () => {
    const h = await freshRun();
    const a = h.addProfile("A");
    await h.runner.startProfile(a, "process");
    await h.advance(2000);
    h.fake.clearCalls();
    await h.runner.pausePresence();
    expect(h.run()).toMatchObject({
      runState: "paused",
      connectedAppId: h.runner.discordApplicationId,
      pausedAt: launchMoment + 2000,
    });
    await h.advance(3000);
    expect(h.discordCalls(false)).toEqual(["discord_clear_activity"]);
    await h.runner.resumePresence();
    expect(h.discordCalls(false)).toEqual([
      "discord_clear_activity",
      "discord_is_connected",
      "discord_set_activity",
    ]);
    expect(h.fake.discord.activity?.startTimestamp).toBe(Math.floor((launchMoment + 5000) / 1000));
    expect(h.run()).toMatchObject({
      runState: "running",
      automationSource: "manual",
      pausedAt: null,
    });
  });

  it("stop clears, then disconnects, and keeps the error text", async () => {
    const h = await freshRun();
    await h.runner.startProfile(h.addProfile("A"));
    h.stores.useRunStateStore.setState({ error: "earlier" });
    h.fake.clearCalls();
    await h.runner.stopPresence();
    expect(h.discordCalls(false)).toEqual(["discord_clear_activity", "discord_disconnect"]);
    expect(h.run()).toMatchObject({
      runState: "stopped",
      runningProfileId: null,
      connectedAppId: null,
      error: "earlier",
    });
    await h.advance(3000);
    expect(h.discordCalls(false)).toHaveLength(2);
  });

  it("ignores failures of clear and disconnect", async () => {
    const h = await freshRun();
    await h.runner.startProfile(h.addProfile("A"));
    h.fake
      .reject("discord_clear_activity", "Not connected to Discord")
      .reject("discord_disconnect", "x");
    await h.runner.pausePresence();
    expect(h.run().runState).toBe("paused");
    await h.runner.stopPresence();
    expect(h.run().runState).toBe("stopped");
  });

  it.each(["stopped", "paused", "error"] as const)("pause does nothing while %s", async (state) => {
    const h = await freshRun();
    h.stores.useRunStateStore.setState({ runState: state, runningProfileId: "x" });
    await h.runner.pausePresence();
    expect(h.run().runState).toBe(state);
    expect(h.fake.calls).toEqual([]);
  });

  it("resume does nothing while running, and leaves a deleted profile paused", async () => {
    const h = await freshRun();
    const a = h.addProfile("A");
    await h.runner.startProfile(a);
    h.fake.clearCalls();
    await h.runner.resumePresence();
    expect(h.fake.calls).toEqual([]);
    await h.runner.pausePresence();
    h.stores.useProfileStore.getState().remove(a.id);
    await h.runner.resumePresence();
    expect(h.run().runState).toBe("paused");
    expect(h.discordCalls(false)).toEqual(["discord_clear_activity"]);
  });

  it("outside the shell pause and stop change the state with no native call", async () => {
    const h = await freshRun({ shell: false });
    h.stores.useRunStateStore.getState().setRunning("p", "app");
    await h.runner.pausePresence();
    expect(h.run().runState).toBe("paused");
    await h.runner.stopPresence();
    expect(h.run().runState).toBe("stopped");
  });
});

describe("operations that overlap a native wait", () => {
  it("a stop pressed while a start connects is not undone by the start", async () => {
    const h = await freshRun();
    const gate = h.fake.hold("discord_connect");
    const starting = h.runner.startProfile(h.addProfile("A"));
    await gate.arrived;
    const stopping = h.runner.stopPresence();
    gate.release();
    await Promise.all([starting, stopping]);
    await h.advance(3000);
    expect(h.discordCalls()).toEqual([
      "discord_connect",
      "discord_clear_activity",
      "discord_disconnect",
    ]);
    expect(h.run()).toMatchObject({ runState: "stopped", runningProfileId: null });
  });

  it("a pause pressed while automation waits for the process list is not undone by the tick", async () => {
    const h = await freshRun();
    const a = h.addProfile("A");
    const b = h.addProfile("B");
    h.stores.useSettingsStore.getState().updateAutomation({
      processDetectionEnabled: true,
      processRules: [{ id: "r", processName: "code.exe", profileId: b.id, enabled: true }],
    });
    await h.runner.startProfile(a);
    h.fake.processes = ["code.exe"];
    await h.advance(10000);
    // The next check is due at the tick 11 s after the start, clear of the variable refresh.
    const gate = h.fake.hold("get_processes");
    h.fake.clearCalls();
    await h.advance(1000);
    await gate.arrived;
    expect(h.fake.commands()).toEqual(["get_processes"]);
    await h.runner.pausePresence();
    gate.release();
    await h.advance(3000);
    expect(h.discordCalls(false)).toEqual(["discord_clear_activity"]);
    expect(h.run()).toMatchObject({ runState: "paused", runningProfileId: a.id });
  });

  it("a stop pressed while a send waits keeps the run stopped when the send is rejected", async () => {
    const h = await freshRun();
    const gate = h.fake.hold("discord_set_activity");
    const starting = h.runner.startProfile(h.addProfile("A"));
    await gate.arrived;
    await h.runner.stopPresence();
    gate.release();
    await starting;
    expect(h.run()).toMatchObject({ runState: "stopped", error: null });
  });

  it("of two overlapping starts the later one decides", async () => {
    const h = await freshRun();
    const a = h.addProfile("A");
    const b = h.addProfile("B");
    const gate = h.fake.hold("discord_connect");
    const first = h.runner.startProfile(a);
    await gate.arrived;
    const second = h.runner.startProfile(b);
    await second;
    gate.release();
    await first;
    await h.advance(2000);
    expect(h.run().runningProfileId).toBe(b.id);
    expect(h.sentPayloads().map((p) => p.details)).toEqual(["B"]);
  });
});

describe("runStartup", () => {
  it("listens to the tray's pause and resume", async () => {
    const h = await freshRun();
    await h.runner.runStartup();
    await h.runner.startProfile(h.addProfile("A"));
    h.fake.emit("tray:resume");
    h.fake.emit("tray:pause");
    await h.settle();
    expect(h.run().runState).toBe("paused");
    h.fake.emit("tray:pause");
    h.fake.emit("tray:resume");
    await h.settle();
    expect(h.run().runState).toBe("running");
    expect(h.discordCalls(false).filter((c) => c === "discord_clear_activity")).toHaveLength(1);
  });

  it.each([
    [true, "existing", true],
    [false, "existing", false],
    [true, "deleted", false],
    [true, null, false],
  ] as const)("autoConnect %s with %s profile starts: %s", async (autoConnect, which, starts) => {
    const h = await freshRun();
    const a = h.addProfile("A");
    const id = which === "existing" ? a.id : which === "deleted" ? "gone" : null;
    h.stores.useSettingsStore
      .getState()
      .update({ autoConnect, autoStartProfileId: id, autoUpdate: false });
    await h.runner.runStartup();
    expect(h.run().runState).toBe(starts ? "running" : "stopped");
    expect(h.run().automationSource).toBe(starts ? "manual" : null);
  });

  it("ends without update check or auto-start when a tray subscription fails", async () => {
    const h = await freshRun();
    const a = h.addProfile("A");
    h.stores.useSettingsStore.getState().update({ autoStartProfileId: a.id });
    h.fake.listen = () => Promise.reject("events.listen not allowed");
    await expect(h.runner.runStartup()).resolves.toBeUndefined();
    await h.settle();
    expect(h.fake.commands()).not.toContain("plugin:updater|check");
    expect(h.run().runState).toBe("stopped");
  });

  it("checks for an update only when autoUpdate was on", async () => {
    for (const autoUpdate of [true, false]) {
      const h = await freshRun();
      h.stores.useSettingsStore.getState().update({ autoUpdate });
      await h.runner.runStartup();
      await h.settle();
      expect(h.fake.callsOf("plugin:updater|check")).toHaveLength(autoUpdate ? 1 : 0);
    }
  });
});

describe("resetStores (test helper)", () => {
  it("leaves no ticker, no variable refresh and a stopped run behind", async () => {
    const h = await freshRun();
    const a = h.addProfile("A", (c) => (c.state = "{fps}"));
    await h.runner.startProfile(a);
    resetStores();
    h.fake.clearCalls();
    h.variables.setVariableValues({ fps: "60+" });
    await h.advance(h.variables.variableRefreshMs * 2);
    expect(h.fake.calls).toEqual([]);
    expect(h.run().runState).toBe("stopped");
  });
});

describe("what the run says about Discord", () => {
  it("a Discord that quits under an unchanged text ends the run within two ticks", async () => {
    const h = await freshRun();
    await h.runner.startProfile(h.addProfile("A"));
    h.fake.clearCalls();
    await h.advance(6000);
    expect(h.run().runState).toBe("running");
    // The send looked at the connection; an unchanged text looks again every other tick.
    expect(h.discordCalls(false)).toEqual(Array(3).fill("discord_is_connected"));
    h.fake.discordRunning = false;
    await h.advance(2000);
    expect(h.run()).toMatchObject({
      runState: "error",
      error: "Discord IPC error: Discord closed the connection",
      connectedAppId: null,
    });
    expect(h.sentPayloads()).toEqual([]);
  });

  it("a start finding the held connection closed connects afresh", async () => {
    const h = await freshRun();
    await h.runner.startProfile(h.addProfile("A"));
    await h.runner.pausePresence();
    h.fake.reject("discord_is_connected", "Discord IPC error: Discord closed the connection");
    h.fake.clearCalls();
    await h.runner.resumePresence();
    expect(h.discordCalls(false)).toEqual([
      "discord_is_connected",
      "discord_connect",
      "discord_set_activity",
    ]);
    expect(h.run()).toMatchObject({ runState: "running", error: null });
  });

  // Every source a text uses is fetched before the first send, whatever was in use before
  // (here: nothing for a long while), so the first frame is whole and the only one.
  it.each<[string, (c: Profile["config"]) => void, Partial<ActivityPayload>]>([
    [
      "system figures",
      (c) => ((c.details = "User {username} on {computer}"), (c.state = "CPU {cpu} RAM {ram}")),
      { details: "User ada on desk", state: "CPU 13% RAM 7.9 GB" },
    ],
    ["ping", (c) => (c.details = "Ping {ping}"), { details: "Ping 42ms" }],
    [
      "processes",
      (c) => ((c.details = "Playing {steam.game}"), (c.state = "{spotify.song} · {fps}")),
      { details: "Playing Counter-Strike 2", state: "Song · 60+" },
    ],
    [
      "the clock",
      (c) => (c.assets.largeText = "At {time}"),
      { largeText: expect.stringMatching(/^At \d/) },
    ],
  ])("the first payload of a start carries the %s its texts use", async (_, texts, first) => {
    const h = await freshRun();
    h.fake.processes = ["cs2.exe", "spotify.exe"];
    h.fake.windowTitles = { "Spotify.exe": "Artist - Song" };
    await h.runner.startProfile(h.addProfile("Idle"));
    await h.advance(12000);
    await h.runner.startProfile(h.addProfile("Live", texts));
    const sent = h.sentPayloads();
    expect(sent.at(-1)).toMatchObject(first);
    await h.advance(6000);
    expect(h.sentPayloads()).toHaveLength(sent.length);
  });

  it("an automation switch sends the new profile's values in its first payload", async () => {
    const h = await freshRun();
    const rule = h.addProfile("User {username} on {computer}");
    await h.runner.startProfile(h.addProfile("Manual"));
    h.fake.processes = ["code.exe"];
    h.stores.useSettingsStore.getState().updateAutomation({
      processDetectionEnabled: true,
      processRules: [{ id: "r", processName: "code.exe", profileId: rule.id, enabled: true }],
    });
    await h.advance(11000);
    expect(h.run()).toMatchObject({ runningProfileId: rule.id, automationSource: "process" });
    expect(h.sentPayloads().map((p) => p.details)).toEqual(["Manual", "User ada on desk"]);
  });

  it("a start waits a bounded time for a slow process list, then sends what is known", async () => {
    const h = await freshRun();
    h.fake.processes = ["cs2.exe"];
    const gate = h.fake.hold("get_processes");
    const started = h.runner.startProfile(h.addProfile("Playing {steam.game}"));
    await gate.arrived;
    await h.advance(2500);
    await started;
    expect(h.sentPayloads().map((p) => p.details)).toEqual(["Playing"]);
    gate.release();
    await h.advance(1000);
    expect(h.sentPayloads().map((p) => p.details)).toEqual(["Playing", "Playing Counter-Strike 2"]);
  });

  it("a start whose texts use no process value asks for no process list", async () => {
    const h = await freshRun();
    await h.runner.startProfile(h.addProfile("CPU {cpu}"));
    expect(h.fake.commands()).not.toContain("get_processes");
  });
});
