import type { PersistStorage, StorageValue } from "zustand/middleware";
import { dataFolderRoom } from "../bridge/data-folder";
import {
  isDesktopShell,
  shellStorageReport,
  type ShellStorageReport,
} from "../bridge/shell-bridge";
import { buildSettings } from "../build-settings";
import { isRecord, maxJsonNesting, nestsDeeperThan, type JsonRecord } from "../model/json-values";
import {
  reportSetAside,
  reportSetAsideFailure,
  reportStorageProblem,
  reportWrite,
} from "./save-status-store";

/** The stored text under a key: compact JSON of { state, version: 0 }. */
export interface PersistedStoreDocument<S> {
  state: S;
  version: 0;
}

export const storeDocumentVersion = 0;

/** Where a document that could not be loaded is kept before the first write replaces it. */
export function setAsideKey(key: string): string {
  return `${key}.unreadable`;
}

function reachableLocalStorage(): Storage | undefined {
  try {
    const storage = window.localStorage;
    storage.getItem("orvi.probe");
    return storage;
  } catch {
    return undefined;
  }
}

const unreachable = new Error("local storage can't be reached");
// The web view can drop a write without a word (a full disk): a read-back tells.
const notKept = (problem: string | undefined) =>
  new Error(problem ?? "the storage didn't keep them; the disk may be full");

function adviceFor(report: ShellStorageReport): string {
  if (report.problem === "full")
    return `Free some space on the disk, then restart ${buildSettings.productName}.`;
  const folder = report.folder ? `the folder ${report.folder}` : "the data folder";
  return `Make ${folder} writable, then restart ${buildSettings.productName}.`;
}

/**
 * Reads the shell's report once, at the stores' creation. Answers whether the stored
 * documents are there but cannot be read: then nothing may be written over them this run.
 */
function checkDataFolder(storage: Storage | undefined): { blocked: boolean; reason?: string } {
  const report = shellStorageReport();
  if (!report || report.writable) return { blocked: false };
  const reason = report.reason ?? "the data folder can't be written";
  // A folder that cannot be written leaves the web view unable to open its database, which
  // it then shows as empty.
  const unreadable = report.stored && storage !== undefined && storage.length === 0;
  reportStorageProblem({ reason, advice: adviceFor(report), unreadable });
  return { blocked: unreadable, reason };
}

let dataFolder: ReturnType<typeof checkDataFolder> | undefined;

/**
 * Storage for zustand's persist middleware over localStorage. Loading never writes the
 * store's own key. `restore` turns a stored state into the store's data members (it may
 * throw); a document that is unreadable, too deep, of another version, or that `restore`
 * refuses is reported and copied aside once, as best it can be, just before the first write
 * replaces it. Every write is read back and its outcome goes to the save status, so a failed
 * one is shown and the next change tries again. When localStorage cannot be reached the
 * stores live in memory and each change warns.
 */
export function createDocumentStorage<S>(
  restore: (state: JsonRecord) => JsonRecord,
): PersistStorage<S> {
  const storage = reachableLocalStorage();
  dataFolder ??= checkDataFolder(storage);
  const { blocked, reason: problem } = dataFolder;
  const pendingSetAside = new Map<string, string>();
  // The web view keeps a write it could not put on disk and reads it back as if it were
  // there, so the shell is asked whether the folder had room; the answer counts only while
  // no later write of the same key has started.
  const writes = new Map<string, number>();
  const checkRoom = (key: string) => {
    if (!isDesktopShell()) return;
    const write = (writes.get(key) ?? 0) + 1;
    writes.set(key, write);
    dataFolderRoom().then(
      (room) => {
        if (!room.writable && writes.get(key) === write)
          reportWrite(key, new Error(room.reason ?? "the data folder can't be written"));
      },
      () => {},
    );
  };

  // Answers whether a copy was written just now.
  const setAside = (key: string): boolean => {
    const aside = pendingSetAside.get(key);
    if (aside === undefined || !storage) return false;
    try {
      storage.setItem(setAsideKey(key), aside);
      return true;
    } catch (error) {
      console.error(`Could not keep the unreadable "${key}" aside:`, error);
      reportSetAsideFailure(error);
      return false;
    }
  };

  const load = (key: string, text: string): S | null => {
    if (nestsDeeperThan(text, maxJsonNesting)) return null;
    let parsed: unknown;
    try {
      parsed = JSON.parse(text);
    } catch {
      return null;
    }
    if (!isRecord(parsed) || !isRecord(parsed.state)) return null;
    if (typeof parsed.version === "number" && parsed.version !== storeDocumentVersion) {
      console.error(
        `Stored document "${key}" has version ${parsed.version}; starting from the defaults.`,
      );
      return null;
    }
    try {
      return restore(parsed.state) as S;
    } catch (error) {
      console.error(`Stored document "${key}" could not be loaded:`, error);
      return null;
    }
  };

  return {
    getItem(key): StorageValue<S> | null {
      if (blocked) return null;
      const text = storage?.getItem(key) ?? null;
      if (text === null) return null;
      const state = load(key, text);
      if (state === null) {
        pendingSetAside.set(key, text);
        reportSetAside(key);
        return null;
      }
      return { state, version: storeDocumentVersion };
    },
    setItem(key, value) {
      if (blocked) {
        console.warn(`Not writing "${key}": the stored documents could not be read.`);
        return;
      }
      if (!storage) {
        console.warn(
          `Could not write "${key}": local storage can't be reached; the change stays in memory.`,
        );
        reportWrite(key, unreachable);
        return;
      }
      const copied = setAside(key);
      const document: PersistedStoreDocument<S> = {
        state: value.state,
        version: storeDocumentVersion,
      };
      try {
        const text = JSON.stringify(document);
        try {
          storage.setItem(key, text);
        } catch (error) {
          if (!copied) throw error;
          // The copy took the room the store's own document needs: the document wins.
          storage.removeItem(setAsideKey(key));
          reportSetAsideFailure(error);
          storage.setItem(key, text);
        }
        if (storage.getItem(key) !== text) throw notKept(problem);
        // The unreadable text is gone now, copied or not.
        pendingSetAside.delete(key);
        reportWrite(key);
        checkRoom(key);
      } catch (error) {
        // The change stays in memory and is written with the next one.
        console.error(`Could not write "${key}":`, error);
        reportWrite(key, error);
      }
    },
    removeItem(key) {
      storage?.removeItem(key);
    },
  };
}

/**
 * The store's state with the stored data members over it. A stored member named like one
 * of the store's actions is left out, so a document can never replace an action.
 */
export function restoreDataMembers<T extends object>(current: T, stored: unknown): T {
  if (!isRecord(stored)) return current;
  const merged: JsonRecord = { ...(current as JsonRecord) };
  for (const [name, value] of Object.entries(stored)) {
    if (typeof merged[name] !== "function" && name !== "__proto__") merged[name] = value;
  }
  return merged as T;
}
