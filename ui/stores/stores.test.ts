import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { createProfile } from "../model/profiles";
import { exportProfileJson, invalidJsonMessage } from "../model/profile-export";
import { defaultSettings } from "../model/defaults";
import type { Profile } from "../model/types";
import type { ShellStorageReport } from "../bridge/shell-bridge";
import { sortAndFilterProfiles } from "./profile-store";
import { maxStoredNesting } from "../model/json-values";
import { create } from "zustand";
import { persist } from "zustand/middleware";

// Each case loads the stores afresh, as a program start does, over the localStorage left
// by the previous steps of that case.
async function loadStores() {
  vi.resetModules();
  return import("./index");
}

const stored = (key: string) => localStorage.getItem(key);
const storedDocument = (key: string) => JSON.parse(stored(key) ?? "null");
const root = document.documentElement;

beforeEach(() => {
  localStorage.clear();
  root.className = "dark";
  root.removeAttribute("style");
  vi.useRealTimers();
});
afterEach(() => vi.restoreAllMocks());

describe("first launch", () => {
  it("starts empty with the default theme and writes nothing until a change", async () => {
    const { useProfileStore, useSettingsStore } = await loadStores();
    expect(useProfileStore.getState()).toMatchObject({ profiles: [], editingId: null });
    expect(useSettingsStore.getState().settings).toEqual(defaultSettings);
    expect(root.classList.contains("dark")).toBe(true);
    expect(root.style.getPropertyValue("--accent")).toBe("247 88% 69%");
    expect(root.style.getPropertyValue("--ring")).toBe("247 88% 69%");
    expect(localStorage.length).toBe(0);
  });
});

describe("profile store", () => {
  it("writes the compact document after add and reopens the same profile after a restart", async () => {
    let stores = await loadStores();
    const profile = stores.useProfileStore.getState().add();
    expect(stored("orvi.profiles")).toBe(
      JSON.stringify({ state: { profiles: [profile], editingId: profile.id }, version: 0 }),
    );
    stores = await loadStores();
    expect(stores.useProfileStore.getState().editingId).toBe(profile.id);
    expect(stores.useProfileStore.getState().profiles).toEqual([profile]);
  });

  it("rewrites on no-op actions but not on a duplicate of a missing id or a failed import", async () => {
    const { useProfileStore } = await loadStores();
    const setItem = vi.spyOn(localStorage, "setItem");
    const s = useProfileStore.getState();
    s.setEditing(null);
    s.update("missing", { name: "x" });
    expect(setItem).toHaveBeenCalledTimes(2);
    expect(s.duplicate("missing")).toBeNull();
    expect(() => s.importFromJson("{")).toThrow(invalidJsonMessage);
    expect(setItem).toHaveBeenCalledTimes(2);
  });

  it("keeps the store order while update, favourites and remove act", async () => {
    const { useProfileStore } = await loadStores();
    vi.useFakeTimers({ now: new Date("2026-01-01T00:00:00.000Z") });
    const s = useProfileStore.getState();
    const a = s.add("A");
    vi.advanceTimersByTime(1);
    const b = s.add("B");
    s.update(a.id, { name: "A2" });
    const afterUpdate = useProfileStore.getState().profiles;
    expect(afterUpdate.map((p) => p.name)).toEqual(["B", "A2"]);
    expect(afterUpdate[1].updatedAt > afterUpdate[1].createdAt).toBe(true);
    s.toggleFavorite(b.id);
    const starred = useProfileStore.getState().profiles[0];
    expect(starred.favorite).toBe(true);
    expect(starred.updatedAt).toBe(b.updatedAt);
    s.remove(a.id);
    expect(useProfileStore.getState().editingId).toBe(b.id);
    s.remove(b.id);
    expect(useProfileStore.getState().editingId).toBeNull();
  });

  it("puts duplicates and imports first without touching editingId", async () => {
    const { useProfileStore } = await loadStores();
    const s = useProfileStore.getState();
    const a = s.add("A");
    const copy = s.duplicate(a.id);
    const imported = s.importFromJson(exportProfileJson({ ...a, name: "I" }));
    expect(useProfileStore.getState().profiles.map((p) => p.id)).toEqual([
      imported.id,
      copy?.id,
      a.id,
    ]);
    expect(useProfileStore.getState().editingId).toBe(a.id);
    expect(storedDocument("orvi.profiles").state.profiles).toHaveLength(3);
  });
});

describe("sortAndFilterProfiles", () => {
  const at = (name: string, updatedAt: string, extra: Partial<Profile> = {}): Profile => ({
    ...createProfile(name),
    updatedAt,
    ...extra,
  });
  const gaming = at("Gaming", "2026-01-01T00:00:01.000Z");
  const writing = at("Work", "2026-01-01T00:00:03.000Z");
  writing.config.details = "Writing code · {time}";
  const starred = at("Star", "2026-01-01T00:00:00.000Z", { favorite: true });
  starred.config.state = "In a GAME";
  const tieFirst = at("Tie first", "2026-01-01T00:00:02.000Z");
  const tieSecond = at("Tie second", "2026-01-01T00:00:02.000Z");
  const list = [tieFirst, gaming, writing, starred, tieSecond];

  it.each([
    ["", ["Star", "Work", "Tie first", "Tie second", "Gaming"]],
    ["   ", ["Star", "Work", "Tie first", "Tie second", "Gaming"]],
    ["  GAM ", ["Star", "Gaming"]],
    ["time", ["Work"]],
    ["nothing", []],
  ])("query %j lists %j", (query, names) => {
    const before = [...list];
    expect(sortAndFilterProfiles(list, query).map((p) => p.name)).toEqual(names);
    expect(list).toEqual(before);
  });
});

describe("settings store", () => {
  it("applies the theme on update and stores whatever accent is typed", async () => {
    const { useSettingsStore } = await loadStores();
    const s = useSettingsStore.getState();
    s.update({ theme: "light" });
    expect([...root.classList]).toEqual(["light"]);
    s.update({ accentColor: "FF0001" });
    expect(root.style.getPropertyValue("--accent")).toBe("360 100% 50%");
    for (const typed of ["#7c6cf", " #7c6cf6"]) {
      s.update({ accentColor: typed });
      expect(useSettingsStore.getState().settings.accentColor).toBe(typed);
      expect(root.style.getPropertyValue("--accent")).toBe("360 100% 50%");
    }
    s.update({ theme: "dark" });
    expect([...root.classList]).toEqual(["dark"]);
    s.update({ theme: "sepia" });
    expect([...root.classList]).toEqual([]);
  });

  it("changes only the automation member it is given", async () => {
    const { useSettingsStore } = await loadStores();
    useSettingsStore.getState().update({ accentColor: "#000000" });
    useSettingsStore.getState().updateAutomation({ schedulerEnabled: true });
    expect(useSettingsStore.getState().settings).toEqual({
      ...defaultSettings,
      accentColor: "#000000",
      automation: { ...defaultSettings.automation, schedulerEnabled: true },
    });
    expect(storedDocument("orvi.settings").state.settings.automation.schedulerEnabled).toBe(true);
  });

  it("loads a stored document, completing missing members and carrying unknown ones", async () => {
    localStorage.setItem(
      "orvi.settings",
      JSON.stringify({
        state: { settings: { theme: "light", automation: { schedulerEnabled: true } }, extra: 1 },
        version: 0,
      }),
    );
    const { useSettingsStore } = await loadStores();
    const settings = useSettingsStore.getState().settings;
    expect(settings.theme).toBe("light");
    expect(settings.accentColor).toBe(defaultSettings.accentColor);
    expect(settings.automation).toEqual({ ...defaultSettings.automation, schedulerEnabled: true });
    expect([...root.classList]).toEqual(["light"]);
    useSettingsStore.getState().update({ language: "de" });
    expect(storedDocument("orvi.settings").state.extra).toBe(1);
  });
});

describe("documents that cannot be loaded", () => {
  it.each([
    [
      "another version",
      JSON.stringify({ state: { settings: { theme: "light" } }, version: 1 }),
      true,
    ],
    ["unparseable text", "{not json", false],
    ["a list", "[1,2]", false],
  ])("%s: defaults, then set aside before the first write", async (_, text, logs) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.setItem("orvi.settings", text);
    const { useSettingsStore } = await loadStores();
    expect(useSettingsStore.getState().settings).toEqual(defaultSettings);
    expect([...root.classList]).toEqual(["dark"]);
    expect(error).toHaveBeenCalledTimes(logs ? 1 : 0);
    expect(stored("orvi.settings")).toBe(text);
    expect(stored("orvi.settings.unreadable")).toBeNull();
    useSettingsStore.getState().update({ language: "es" });
    expect(stored("orvi.settings.unreadable")).toBe(text);
    expect(storedDocument("orvi.settings").state.settings.language).toBe("es");
  });

  it("loads a document whose version is missing or not a number", async () => {
    localStorage.setItem(
      "orvi.profiles",
      JSON.stringify({ state: { editingId: "x" }, version: "9" }),
    );
    const { useProfileStore } = await loadStores();
    expect(useProfileStore.getState()).toMatchObject({ profiles: [], editingId: "x" });
  });
});

describe("storage trouble", () => {
  it("works in memory and warns at each change when localStorage cannot be reached", async () => {
    vi.spyOn(window, "localStorage", "get").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { useProfileStore, useSettingsStore } = await loadStores();
    useProfileStore.getState().add("A");
    useSettingsStore.getState().update({ theme: "light" });
    expect(useProfileStore.getState().profiles).toHaveLength(1);
    expect([...root.classList]).toEqual(["light"]);
    expect(warn).toHaveBeenCalledTimes(2);
  });

  it("keeps a refused change in memory, reports why, retries at the next change and clears the report", async () => {
    const { useProfileStore, useSaveStatusStore } = await loadStores();
    const failures = () => useSaveStatusStore.getState().failedWrites;
    const write = vi.spyOn(localStorage, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => useProfileStore.getState().add("A")).not.toThrow();
    expect(useProfileStore.getState().profiles).toHaveLength(1);
    expect(error).toHaveBeenCalledOnce();
    expect(failures()).toEqual({ "orvi.profiles": { problem: "quota" } });

    write.mockImplementation(() => {
      throw new Error("disk I/O error");
    });
    useProfileStore.getState().add("B");
    expect(failures()).toEqual({
      "orvi.profiles": { problem: "refused", detail: "disk I/O error" },
    });

    write.mockRestore();
    useProfileStore.getState().setEditing(null);
    expect(failures()).toEqual({});
    expect(storedDocument("orvi.profiles").state.profiles.map((p: Profile) => p.name)).toEqual([
      "B",
      "A",
    ]);
  });

  // Two ways a large unreadable document and the store's own one do not both fit.
  it.each([
    ["the copy itself does not fit", (key: string) => key.endsWith(".unreadable")],
    [
      "the copy leaves no room for the document",
      (key: string) => key === "orvi.profiles" && stored("orvi.profiles.unreadable") !== null,
    ],
  ])("still writes its own document when %s, and says so", async (_, refused) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.setItem("orvi.profiles", "{too big to copy");
    const { useProfileStore, useSaveStatusStore } = await loadStores();
    const realWrite = Storage.prototype.setItem;
    const write = vi.spyOn(localStorage, "setItem").mockImplementation(function (
      this: Storage,
      key,
      value,
    ) {
      if (refused(key)) throw new DOMException("full", "QuotaExceededError");
      realWrite.call(this, key, value);
    });
    onTestFinished(() => write.mockRestore());
    useProfileStore.getState().add("Saved");
    expect(storedDocument("orvi.profiles").state.profiles[0].name).toBe("Saved");
    expect(stored("orvi.profiles.unreadable")).toBeNull();
    expect(useSaveStatusStore.getState()).toMatchObject({
      failedWrites: {},
      setAsideFailure: { problem: "quota" },
    });
    useSaveStatusStore.getState().dismissSetAsideFailure();
    useProfileStore.getState().add("Again");
    expect(useSaveStatusStore.getState().setAsideFailure).toBeNull();
  });

  it("still copies an unloaded document aside at the first write that lands", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.setItem("orvi.profiles", "{damaged");
    const { useProfileStore } = await loadStores();
    const write = vi.spyOn(localStorage, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    useProfileStore.getState().add("Refused");
    write.mockRestore();
    useProfileStore.getState().add("Landed");
    expect(stored("orvi.profiles.unreadable")).toBe("{damaged");
  });

  it("reports every change as not saved when localStorage cannot be reached", async () => {
    vi.spyOn(window, "localStorage", "get").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const { useSettingsStore, useSaveStatusStore } = await loadStores();
    useSettingsStore.getState().update({ theme: "light" });
    expect(useSaveStatusStore.getState().failedWrites).toEqual({
      "orvi.settings": { problem: "unreachable" },
    });
  });
});

describe("damaged stored profiles", () => {
  it("repairs a profile without config on load and leaves the others and editingId as stored", async () => {
    const sound = createProfile("Sound");
    const broken: Partial<Profile> = createProfile("Broken");
    delete broken.config;
    localStorage.setItem(
      "orvi.profiles",
      JSON.stringify({
        state: { profiles: [sound, broken, 42], editingId: sound.id, extra: 1 },
        version: 0,
      }),
    );
    const { useProfileStore } = await loadStores();
    const { profiles, editingId } = useProfileStore.getState();
    expect(profiles.map((p) => p.name)).toEqual(["Sound", "Broken"]);
    expect(profiles[0]).toEqual(sound);
    expect(profiles[1].config.buttons).toHaveLength(2);
    expect(editingId).toBe(sound.id);
    useProfileStore.getState().toggleFavorite(sound.id);
    expect(storedDocument("orvi.profiles").state).toMatchObject({
      extra: 1,
      profiles: [{ favorite: true }, { name: "Broken" }],
    });
  });

  it("drops an editingId that is no text", async () => {
    localStorage.setItem(
      "orvi.profiles",
      JSON.stringify({ state: { profiles: [], editingId: 5 }, version: 0 }),
    );
    const { useProfileStore } = await loadStores();
    expect(useProfileStore.getState().editingId).toBeNull();
  });
});

describe("documents that cannot be loaded", () => {
  const deep = (depth: number) => "[".repeat(depth) + "]".repeat(depth);
  const settingsText = JSON.stringify({
    state: { settings: { ...defaultSettings, theme: "light" } },
    version: 0,
  });

  it.each([
    [
      "a member nested 30,000 deep",
      `{"state":{"profiles":[{"name":"Deep","extra":${deep(30000)}}]},"version":0}`,
    ],
    ["text that is no JSON", "{not json"],
    ["another version", JSON.stringify({ state: { profiles: [] }, version: 3 })],
    ["a state that is no record", JSON.stringify({ state: [1], version: 0 })],
  ])("sets aside %s, reports it and keeps the other document", async (_, text) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.setItem("orvi.profiles", text);
    localStorage.setItem("orvi.settings", settingsText);
    const { useProfileStore, useSettingsStore, useSaveStatusStore } = await loadStores();
    expect(useProfileStore.getState().profiles).toEqual([]);
    expect(useSettingsStore.getState().settings.theme).toBe("light");
    expect(useSaveStatusStore.getState().setAside).toEqual({
      "orvi.profiles": "orvi.profiles.unreadable",
    });
    expect(stored("orvi.profiles")).toBe(text);

    useProfileStore.getState().add("After");
    expect(stored("orvi.profiles.unreadable")).toBe(text);
    expect(storedDocument("orvi.profiles").state.profiles[0].name).toBe("After");
    expect(stored("orvi.settings")).toBe(settingsText);
  });

  it("keeps each unloaded document under a name of its own and names the one it made", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.setItem("orvi.profiles", "{first");
    (await loadStores()).useProfileStore.getState().add("A");
    localStorage.setItem("orvi.profiles", "{second");
    const { useProfileStore, useSaveStatusStore } = await loadStores();
    expect(useSaveStatusStore.getState().setAside).toEqual({
      "orvi.profiles": "orvi.profiles.unreadable.2",
    });
    useProfileStore.getState().add("B");
    expect(stored("orvi.profiles.unreadable")).toBe("{first");
    expect(stored("orvi.profiles.unreadable.2")).toBe("{second");
  });

  // The document's own brackets and the profile's take four levels of the bound.
  const nestedProfiles = (depth: number) =>
    `{"state":{"profiles":[{"name":"Deep","extra":${deep(depth - 4)}}]},"version":0}`;

  it.each([
    ["at the bound loads and saves", maxStoredNesting, true],
    ["one deeper is set aside", maxStoredNesting + 1, false],
  ])("a document nested %s", async (_, depth, loads) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.setItem("orvi.profiles", nestedProfiles(depth));
    const { useProfileStore, useSaveStatusStore } = await loadStores();
    expect(useProfileStore.getState().profiles.map((p) => p.name)).toEqual(loads ? ["Deep"] : []);
    expect(useSaveStatusStore.getState().setAside).toEqual(
      loads ? {} : { "orvi.profiles": "orvi.profiles.unreadable" },
    );
    useProfileStore.getState().add("After");
    expect(useSaveStatusStore.getState().failedWrites).toEqual({});
  });

  it("follows the store's own version: migrates an older document and writes the store's version", async () => {
    const { persistedDocument } = await import("./persisted-storage");
    type Counter = { count: number; twice: number };
    const counterStore = () =>
      create<Counter>()(
        persist(
          () => ({ count: 0, twice: 0 }),
          persistedDocument<Counter>({
            name: "test.counter",
            version: 1,
            migrate: (state, version) => {
              const { count } = state as Counter;
              return { count, twice: version === 0 ? count * 2 : -1 };
            },
            restore: (state) => state,
          }),
        ),
      );
    localStorage.setItem("test.counter", JSON.stringify({ state: { count: 2 }, version: 0 }));
    expect(counterStore().getState()).toEqual({ count: 2, twice: 4 });
    expect(storedDocument("test.counter")).toEqual({ state: { count: 2, twice: 4 }, version: 1 });
    localStorage.setItem(
      "test.counter",
      JSON.stringify({ state: { count: 5, twice: 10 }, version: 1 }),
    );
    expect(counterStore().getState()).toEqual({ count: 5, twice: 10 });
    expect(stored("test.counter.unreadable")).toBeNull();
  });

  it("repairs wrong-typed settings member by member and keeps the sound ones", async () => {
    localStorage.setItem(
      "orvi.settings",
      JSON.stringify({
        state: {
          settings: {
            theme: "light",
            accentColor: 7,
            notifications: false,
            autoStartProfileId: ["x"],
            automation: {
              schedulerEnabled: true,
              schedule: null,
              processRules: ["code", { processName: "code", profileId: "p", enabled: "yes" }],
            },
          },
        },
        version: 0,
      }),
    );
    const { useSettingsStore } = await loadStores();
    const { settings } = useSettingsStore.getState();
    expect(settings).toMatchObject({
      theme: "light",
      accentColor: defaultSettings.accentColor,
      notifications: false,
      autoConnect: true,
      autoStartProfileId: null,
      automation: { schedulerEnabled: true, schedule: [], processDetectionEnabled: false },
    });
    expect(settings.automation.processRules).toEqual([
      {
        id: expect.stringMatching(/^[0-9a-f-]{36}$/),
        processName: "code",
        profileId: "p",
        enabled: true,
      },
    ]);
    expect(Object.keys(settings)).toEqual(Object.keys(defaultSettings));
  });

  it("restores data members only: a member named like an action leaves the action", async () => {
    const kept = createProfile("Kept");
    localStorage.setItem(
      "orvi.profiles",
      JSON.stringify({
        state: { profiles: [kept], editingId: null, add: null, extra: 1 },
        version: 0,
      }),
    );
    localStorage.setItem(
      "orvi.settings",
      JSON.stringify({ state: { settings: defaultSettings, update: null }, version: 0 }),
    );
    const { useProfileStore, useSettingsStore } = await loadStores();
    expect(useProfileStore.getState().add("New").name).toBe("New");
    useSettingsStore.getState().update({ theme: "light" });
    expect(useProfileStore.getState().profiles.map((p) => p.name)).toEqual(["New", "Kept"]);
    expect(storedDocument("orvi.profiles").state).not.toHaveProperty("add");
    expect(storedDocument("orvi.profiles").state.extra).toBe(1);
    expect(storedDocument("orvi.settings").state.settings.theme).toBe("light");
  });
});

describe("writes that do not land", () => {
  afterEach(() => {
    delete window.__ORVI__;
  });

  // A shell whose data folder has room for `room` stored units; each answer waits until
  // `answer` is called, so a test can let a later write's answer overtake an earlier one's.
  const shellWithRoom = (room: number, storage?: ShellStorageReport) => {
    const asked: { length: number; answer: () => void }[] = [];
    window.__ORVI__ = {
      invoke: (cmd, args) => {
        if (cmd !== "plugin:app|data_folder") return Promise.reject(`no ${cmd}`);
        const length = args?.length as number;
        return new Promise((resolve) =>
          asked.push({
            length,
            answer: () =>
              resolve(
                length <= room
                  ? { writable: true }
                  : { writable: false, problem: "full", folder: "/d" },
              ),
          }),
        );
      },
      listen: () => Promise.reject("no shell"),
      storage,
    };
    return asked;
  };
  const settled = () => new Promise((resolve) => setTimeout(resolve));

  it("asks about each write's own size and shows one that does not fit until a later one does", async () => {
    const asked = shellWithRoom(20_000);
    const { useProfileStore, useSaveStatusStore } = await loadStores();
    const failures = () => useSaveStatusStore.getState().failedWrites;
    const written: number[] = [];
    const profile = useProfileStore.getState().add("Small");
    written.push(stored("orvi.profiles")!.length);
    useProfileStore.getState().update(profile.id, { name: "x".repeat(400_000) });
    written.push(stored("orvi.profiles")!.length);
    expect(asked.map((a) => a.length)).toEqual(written);
    asked.forEach((a) => a.answer());
    await settled();
    expect(failures()).toEqual({ "orvi.profiles": { problem: "full", folder: "/d" } });

    useProfileStore.getState().update(profile.id, { name: "Small again" });
    asked.at(-1)!.answer();
    await settled();
    expect(failures()).toEqual({});
  });

  it("lets only the answer about the latest write of a document count", async () => {
    const asked = shellWithRoom(20_000);
    const { useProfileStore, useSaveStatusStore } = await loadStores();
    const profile = useProfileStore.getState().add("Small");
    useProfileStore.getState().update(profile.id, { name: "x".repeat(400_000) });
    useProfileStore.getState().update(profile.id, { name: "Small again" });
    asked[2].answer();
    asked[1].answer();
    await settled();
    expect(useSaveStatusStore.getState().failedWrites).toEqual({});
  });

  it("counts an unloaded document's copy in the room its first write needs", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const damaged = "{" + "x".repeat(30_000);
    localStorage.setItem("orvi.profiles", damaged);
    const asked = shellWithRoom(20_000);
    const { useProfileStore, useSaveStatusStore } = await loadStores();
    useProfileStore.getState().add("After");
    expect(asked[0].length).toBe(stored("orvi.profiles")!.length + damaged.length);
    asked[0].answer();
    await settled();
    expect(useSaveStatusStore.getState().failedWrites).toHaveProperty("orvi.profiles");
  });

  const fullAtStart = (stored: boolean): ShellStorageReport => ({
    writable: false,
    problem: "full",
    folder: "/d",
    stored,
  });

  it("writes nothing over documents the web view could not read, and says so at once", async () => {
    shellWithRoom(0, fullAtStart(true));
    const { useProfileStore, useSaveStatusStore } = await loadStores();
    expect(useSaveStatusStore.getState().storageProblem).toEqual({
      problem: "full",
      folder: "/d",
      unreadable: true,
    });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    useProfileStore.getState().add("In memory");
    expect(useProfileStore.getState().profiles).toHaveLength(1);
    expect(localStorage.length).toBe(0);
  });

  it("loads readable documents from a folder that cannot be written, and tells why", async () => {
    localStorage.setItem(
      "orvi.profiles",
      JSON.stringify({ state: { profiles: [createProfile("Old")] }, version: 0 }),
    );
    shellWithRoom(0, fullAtStart(true));
    const { useProfileStore, useSaveStatusStore } = await loadStores();
    expect(useProfileStore.getState().profiles.map((p) => p.name)).toEqual(["Old"]);
    expect(useSaveStatusStore.getState().storageProblem).toMatchObject({ unreadable: false });
  });
});

describe("accentToHsl", () => {
  it.each([
    ["#7c6cf6", "247 88% 69%"],
    ["7C6CF6", "247 88% 69%"],
    ["#ff0001", "360 100% 50%"],
    ["#000000", "0 0% 0%"],
    ["#ffffff", "0 0% 100%"],
    ["#00ff00", "120 100% 50%"],
    ["#0000ff", "240 100% 50%"],
    ["#808080", "0 0% 50%"],
    ["#7c6cf", null],
    [" #7c6cf6", null],
    ["#7c6cf6 ", null],
    ["##7c6cf6", null],
    ["#gggggg", null],
  ])("%j gives %j", async (text, hsl) => {
    const { accentToHsl } = await import("./theme");
    expect(accentToHsl(text)).toBe(hsl);
  });
});

describe("colours read by contrast", () => {
  const swatches = ["#7c6cf6", "#a855f7", "#22d3ee", "#34d399", "#f472b6", "#f59e0b"];
  // Channels of an "H S% L%" triple (the CSS Color 4 conversion).
  const channels = (triple: string): [number, number, number] => {
    const [h, s, l] = triple
      .split(" ")
      .map((part) => parseFloat(part) / (part.endsWith("%") ? 100 : 1));
    const f = (n: number) => {
      const k = (n + h / 30) % 12;
      return 255 * (l - s * Math.min(l, 1 - l) * Math.max(-1, Math.min(k - 3, 9 - k, 1)));
    };
    return [f(0), f(8), f(4)];
  };
  const hex = (text: string) => [1, 3, 5].map((i) => parseInt(text.slice(i, i + 2), 16));
  const over = (top: number[], under: number[], alpha: number) =>
    top.map((c, i) => c * alpha + under[i] * (1 - alpha)) as [number, number, number];
  const cards = {
    dark: channels("240 12% 8%"),
    light: [255, 255, 255] as [number, number, number],
  };

  it("measures the WCAG ratio", async () => {
    const { contrastRatio } = await import("./theme");
    expect(contrastRatio([255, 255, 255], [0, 0, 0])).toBeCloseTo(21, 5);
    expect(contrastRatio([119, 119, 119], [255, 255, 255])).toBeCloseTo(4.48, 2);
    expect(contrastRatio([255, 255, 255], [119, 119, 119])).toBeCloseTo(4.48, 2);
  });

  it.each(["dark", "light"] as const)(
    "in the %s theme text on accent buttons and accent words reach 4.5:1 with every swatch",
    async (theme) => {
      const { accentForeground, accentHover, accentText, contrastRatio } = await import("./theme");
      const chosen: string[] = [];
      for (const swatch of [...swatches, "#000080", "#ffff00", "#ffffff", "#000000"]) {
        const fill = over(hex(swatch), cards[theme], 0.85);
        const foreground = accentForeground(swatch, theme);
        chosen.push(foreground);
        const white = contrastRatio([255, 255, 255], fill);
        // White wherever white reads, and the other choice only where white does not.
        expect(foreground === "0 0% 100%").toBe(white >= 4.5);
        expect(contrastRatio(channels(foreground), fill)).toBeGreaterThanOrEqual(4.5);
        const hovered = over(
          hex(swatch),
          cards[theme],
          parseFloat(accentHover(swatch, theme)) / 100,
        );
        expect(contrastRatio(channels(foreground), hovered)).toBeGreaterThanOrEqual(4.5);
        expect(
          contrastRatio(channels(accentText(swatch, theme)), cards[theme]),
        ).toBeGreaterThanOrEqual(4.5);
      }
      expect(new Set(chosen).size).toBe(2);
    },
  );

  it.each(["dark", "light"] as const)(
    "in the %s theme a selection stands out 3:1 from its field under words at 4.5:1, with every swatch",
    async (theme) => {
      const { accentSelection, contrastRatio, selectionWords } = await import("./theme");
      const field = channels(theme === "light" ? "240 12% 94%" : "240 10% 13%");
      const words = channels(selectionWords[theme].map((n, i) => (i ? `${n}%` : n)).join(" "));
      for (const swatch of [...swatches, "#000080", "#ffff00", "#ffffff", "#000000", "#777777"]) {
        const highlight = channels(accentSelection(swatch, theme));
        expect(contrastRatio(highlight, field), swatch).toBeGreaterThanOrEqual(3);
        expect(contrastRatio(words, highlight), swatch).toBeGreaterThanOrEqual(4.5);
      }
      // A shade of the accent: its hue and saturation stay.
      expect(accentSelection("#22d3ee", theme)).toMatch(/^188 86% \d+%$/);
    },
  );

  it("keeps an accent that stands out as the focus ring, else rings in its readable shade", async () => {
    const { useSettingsStore } = await loadStores();
    useSettingsStore.getState().update({ accentColor: "#a855f7" });
    expect(root.style.getPropertyValue("--ring")).toBe(root.style.getPropertyValue("--accent"));
    useSettingsStore.getState().update({ theme: "light", accentColor: "#22d3ee" });
    expect(root.style.getPropertyValue("--accent")).toBe("188 86% 53%");
    expect(root.style.getPropertyValue("--accent-text")).toMatch(/^188 86% (\d+)%$/);
    expect(root.style.getPropertyValue("--ring")).toBe(
      root.style.getPropertyValue("--accent-text"),
    );
    expect(root.style.getPropertyValue("--accent-foreground")).not.toBe("0 0% 100%");
  });
});

describe("ui store", () => {
  it("opens on the dashboard and writes nothing", async () => {
    const { useUiStore } = await loadStores();
    useUiStore.getState().navigate("settings");
    useUiStore.getState().setSwitcherOpen(true);
    expect(useUiStore.getState()).toMatchObject({ view: "settings", switcherOpen: true });
    expect(localStorage.length).toBe(0);
  });
});
