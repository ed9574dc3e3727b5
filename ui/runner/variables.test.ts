import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../test/fake-bridge";
import {
  forgetVariableUse,
  formatCpuPercent,
  formatRamGb,
  refreshClockVariables,
  refreshSystemVariables,
  splitSpotifyTitle,
  substituteVariables,
  variableCatalog,
  variableNames,
  readVariableValues,
  setVariableValues,
  startVariableRefresh,
  variableRefreshMs,
} from "./variables";
import { forgetProcessList } from "./process-list";

const emptyValues = Object.fromEntries(variableNames.map((n) => [n, ""]));

let fake: FakeBridge;
beforeEach(() => {
  fake = installFakeBridge();
});
afterEach(() => {
  fake.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("substituteVariables", () => {
  beforeEach(() => {
    setVariableValues({
      time: "09:05 PM",
      cpu: "13%",
      ram: "7.9 GB",
      "spotify.song": "Song",
      ping: "$&{time}",
    });
  });

  it.each([
    ["CPU {cpu} · RAM {ram}", "CPU 13% · RAM 7.9 GB"],
    ["no braces", "no braces"],
    ["{TIME} {Time} {time}", "{TIME} {Time} 09:05 PM"],
    ["{ } {_} {} {ti me}", "{ } {_} {} {ti me}"],
    ["{{time}}", "{09:05 PM}"],
    [
      "{spotify.song}/{spotify}/{constructor}/{toString}",
      "Song/{spotify}/{constructor}/{toString}",
    ],
    ["{ping}", "$&{time}"],
    ["{time", "{time"],
    ["{ram}{cpu}", "7.9 GB13%"],
  ])("%j becomes %j", (text, expected) => {
    expect(substituteVariables(text)).toBe(expected);
  });
});

describe("number formats", () => {
  it.each([
    [8123, "7.9 GB"],
    [0, "0.0 GB"],
    [16384, "16.0 GB"],
    [256, "0.3 GB"],
    [51, "0.0 GB"],
    [52, "0.1 GB"],
    [1023, "1.0 GB"],
  ])("ram %i MiB reads %j", (mb, text) => expect(formatRamGb(mb)).toBe(text));

  it.each([
    [12.5, "13%"],
    [99.5, "100%"],
    [12.49, "12%"],
    [0, "0%"],
    [null, "0%"],
  ])("cpu %j reads %j", (cpu, text) => expect(formatCpuPercent(cpu)).toBe(text));

  it.each([
    ["Artist - Song", "Artist", "Song"],
    [" A  -  B - C ", "A", "B - C"],
    [" - Song", "", "Song"],
    ["Spotify Premium", "", ""],
    ["", "", ""],
    [null, "", ""],
  ])("spotify title %j gives artist %j and song %j", (title, artist, song) => {
    expect(splitSpotifyTitle(title)).toEqual({ artist, song });
  });
});

const at = (hour: number, minute: number, second: number) =>
  new Date(2026, 11, 14, hour, minute, second);
const clockTime = (date: Date) =>
  date.toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" });
const clockDate = (date: Date) =>
  date.toLocaleDateString(undefined, { year: "numeric", month: "short", day: "numeric" });

describe("the clock", () => {
  it("formats for the default locale", () => {
    substituteVariables("{time}");
    refreshClockVariables(at(21, 5, 0));
    expect(readVariableValues().time).toBe(clockTime(at(21, 5, 0)));
    expect(readVariableValues().time).toMatch(/05/);
    expect(readVariableValues().date).toMatch(/2026/);
    expect(readVariableValues().date).toMatch(/14/);
  });

  it("builds no formatter while no text shows it, and gives the current value on first use", async () => {
    vi.useFakeTimers();
    vi.setSystemTime(at(21, 4, 50));
    // A program start of its own: an earlier case has already built the formatters.
    vi.resetModules();
    const fresh = await import("./variables");
    const { useVariableStore } = await import("../stores/variable-store");
    const RealFormat = Intl.DateTimeFormat;
    const built = vi.spyOn(Intl, "DateTimeFormat").mockImplementation(function (
      ...args: ConstructorParameters<typeof RealFormat>
    ) {
      return new RealFormat(...args);
    } as never);
    fresh.startVariableRefresh();
    onTestFinished(() => useVariableStore.getState().stopRefresh?.());

    expect(fresh.substituteVariables("CPU {cpu} on {computer}")).toBe("CPU  on ");
    await vi.advanceTimersByTimeAsync(3 * variableRefreshMs + 2000);
    expect(built).not.toHaveBeenCalled();
    expect(fresh.readVariableValues()).toMatchObject({ time: "", date: "" });

    // Substitution runs while React renders: it must leave the store alone.
    const storeWrites = vi.fn();
    onTestFinished(useVariableStore.subscribe(storeWrites));
    const now = new Date();
    const expected = { time: clockTime(now), date: clockDate(now) };
    expect(fresh.substituteVariables("{time} · {date}")).toBe(
      `${expected.time} · ${expected.date}`,
    );
    expect(storeWrites).not.toHaveBeenCalled();
    expect(fresh.readVariableValues()).toMatchObject(expected);
    expect(built).toHaveBeenCalledTimes(2);

    // Kept in use: later cycles format with the same formatters.
    for (let i = 0; i < 3; i++) {
      fresh.substituteVariables("{date}");
      await vi.advanceTimersByTimeAsync(variableRefreshMs);
    }
    expect(fresh.readVariableValues().time).toBe(clockTime(new Date()));
    expect(built).toHaveBeenCalledTimes(2);
  });

  it("moves only with the cycle while in use, stops when use lapses, and comes back current", async () => {
    vi.useFakeTimers();
    // Cycles at :52, :57, :02, :07 and so on.
    vi.setSystemTime(at(21, 4, 52));
    startVariableRefresh();
    const shownTime = () => substituteVariables("{time}");
    await vi.advanceTimersByTimeAsync(1000);
    expect(shownTime()).toBe(clockTime(at(21, 4, 53)));

    // Shown every second, as the preview does: the minute turns over at the cycle after it.
    const shown: string[] = [];
    for (let i = 0; i < 10; i++) {
      await vi.advanceTimersByTimeAsync(1000);
      shown.push(shownTime());
    }
    expect(shown).toEqual([
      ...Array<string>(8).fill(clockTime(at(21, 4, 57))),
      ...Array<string>(2).fill(clockTime(at(21, 5, 2))),
    ]);

    // Last used at :03: the cycle at :07 still formats, the one at :12 empties it.
    // The engine gives each formatter's format as a getter, read on every use.
    const formats = vi.spyOn(Intl.DateTimeFormat.prototype as { format: unknown }, "format", "get");
    await vi.advanceTimersByTimeAsync(9000);
    expect(readVariableValues()).toMatchObject({ time: "", date: "" });
    formats.mockClear();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(formats).not.toHaveBeenCalled();
    expect(readVariableValues()).toMatchObject({ time: "", date: "" });

    expect(shownTime()).toBe(clockTime(at(21, 6, 12)));
  });

  it("forgets its use with the other sources'", () => {
    substituteVariables("{date}");
    forgetVariableUse();
    expect(readVariableValues().date).toBe("");
    refreshClockVariables();
    expect(readVariableValues()).toMatchObject({ time: "", date: "" });
  });
});

const settleCalls = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("refreshSystemVariables", () => {
  // A text uses a value of every source, as the live profile's or a preview's may; the fetches
  // that its first use starts are settled and forgotten, so each case begins with a cycle of
  // its own.
  beforeEach(async () => {
    substituteVariables("{steam.game} {cpu} {ping}");
    await settleCalls();
    forgetProcessList();
    fake.clearCalls();
    setVariableValues(emptyValues);
  });

  it("sets every system value from one cycle", async () => {
    fake.processes = ["cs2.exe", "dota2.exe", "spotify.exe"];
    fake.windowTitles["Spotify.exe"] = "Daft Punk - One More Time - Remastered";
    fake.pingMs = 0;
    await refreshSystemVariables();
    expect(readVariableValues()).toMatchObject({
      cpu: "13%",
      ram: "7.9 GB",
      username: "ada",
      computer: "desk",
      ping: "0ms",
      "steam.game": "Counter-Strike 2",
      fps: "60+",
      "spotify.artist": "Daft Punk",
      "spotify.song": "One More Time - Remastered",
    });
    expect(fake.commands()).toEqual([
      "get_system_stats",
      "get_ping_ms",
      "get_processes",
      "get_window_title",
    ]);
    expect(fake.callsOf("get_window_title")[0].args).toEqual({ processName: "Spotify.exe" });
  });

  it.each([
    [["valorant.exe", "valorant-win64-shipping.exe"], "VALORANT", "60+"],
    [["code.exe"], "", ""],
  ])("with processes %j the game is %j", async (processes, game, fps) => {
    setVariableValues({ "steam.game": "stale" });
    fake.processes = processes;
    await refreshSystemVariables();
    expect(readVariableValues()["steam.game"]).toBe(game);
    expect(readVariableValues().fps).toBe(fps);
  });

  it("empties ping on null and the Spotify values when Spotify is gone", async () => {
    setVariableValues({ ping: "5ms", "spotify.artist": "A", "spotify.song": "S" });
    fake.pingMs = null;
    await refreshSystemVariables();
    expect(readVariableValues()).toMatchObject({
      ping: "",
      "spotify.artist": "",
      "spotify.song": "",
    });
    expect(fake.commands()).not.toContain("get_window_title");
  });

  it.each(["get_system_stats", "get_ping_ms", "get_processes"])(
    "changes nothing when %s is rejected",
    async (cmd) => {
      fake.reject(cmd, "boom");
      await refreshSystemVariables();
      expect(Object.values(readVariableValues()).every((v) => v === "")).toBe(true);
    },
  );

  it("keeps the previous song when the title call is rejected, while the rest moves on", async () => {
    setVariableValues({ "spotify.artist": "A", "spotify.song": "S", cpu: "1%" });
    fake.processes = ["spotify.exe"];
    fake.reject("get_window_title", "tasklist failed");
    await refreshSystemVariables();
    expect(readVariableValues()).toMatchObject({
      "spotify.artist": "A",
      "spotify.song": "S",
      cpu: "13%",
    });
  });

  // A value a text takes up again is never empty while its fetch is under way: the card drawn
  // anew (paused, or shown again after a while hidden) shows the last value, then the new one.
  it("asks no source whose values no text uses, and keeps their last values", async () => {
    vi.useFakeTimers();
    fake.processes = ["cs2.exe", "spotify.exe"];
    const last = {
      cpu: "3%",
      computer: "old",
      ping: "5ms",
      "steam.game": "Dota 2",
      fps: "60+",
      "spotify.song": "S",
      "spotify.artist": "A",
    };
    setVariableValues(last);
    vi.advanceTimersByTime(variableRefreshMs + 1);
    await refreshSystemVariables();
    expect(fake.commands()).toEqual([]);
    expect(readVariableValues()).toMatchObject(last);

    // Taken up again: the last value at once, fetched at once, not a cycle later.
    expect(substituteVariables("Playing {steam.game}")).toBe("Playing Dota 2");
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.commands()).toEqual(["get_processes", "get_window_title"]);
    expect(substituteVariables("Playing {steam.game}")).toBe("Playing Counter-Strike 2");
    // Used again within the period: no extra fetch.
    substituteVariables("{fps}");
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.callsOf("get_processes")).toHaveLength(1);

    fake.clearCalls();
    expect(substituteVariables("{cpu} on {computer}, {ping}")).toBe("3% on old, 5ms");
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.commands().sort()).toEqual(["get_ping_ms", "get_system_stats"]);
    expect(substituteVariables("{cpu} on {computer}, {ping}")).toBe("13% on desk, 42ms");
  });

  it("does nothing outside the shell", async () => {
    fake.uninstall();
    await refreshSystemVariables();
    expect(fake.calls).toEqual([]);
    expect(readVariableValues().cpu).toBe("");
  });
});

describe("startVariableRefresh", () => {
  it("runs one cycle at once and one per period, however often it is called", async () => {
    vi.useFakeTimers();
    // A text keeps using {cpu} throughout.
    const inUse = () => substituteVariables("{cpu}");
    inUse();
    await vi.advanceTimersByTimeAsync(0);
    fake.clearCalls();
    startVariableRefresh();
    startVariableRefresh();
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.callsOf("get_system_stats")).toHaveLength(1);
    startVariableRefresh();
    for (let i = 0; i < 2; i++) {
      inUse();
      await vi.advanceTimersByTimeAsync(variableRefreshMs);
    }
    expect(fake.callsOf("get_system_stats")).toHaveLength(3);
  });
});

it("catalogues the eleven tokens in order", () => {
  expect(variableCatalog.map((v) => v.token)).toEqual([
    "{time}",
    "{date}",
    "{ram}",
    "{cpu}",
    "{username}",
    "{computer}",
    "{spotify.song}",
    "{spotify.artist}",
    "{steam.game}",
    "{fps}",
    "{ping}",
  ]);
});
