import type { PersistOptions, PersistStorage, StorageValue } from "zustand/middleware";
import { dataFolderRoom } from "../bridge/data-folder";
import {
  isDesktopShell,
  shellStorageReport,
  type ShellStorageReport,
} from "../bridge/shell-bridge";
import { isRecord, maxStoredNesting, nestsDeeperThan, type JsonRecord } from "../model/json-values";
import {
  failureOf,
  reportSetAside,
  reportSetAsideFailure,
  reportStorageProblem,
  reportWrite,
  type StorageFailure,
} from "./save-status-store";

/** The stored text under a key: compact JSON of { state, version }, the store's own version. */
export interface PersistedStoreDocument<S> {
  state: S;
  version?: number;
}

/**
 * Where the n-th document that could not be loaded is kept: "<key>.unreadable", then
 * "<key>.unreadable.2", and so on.
 */
function setAsideKey(key: string, n = 1): string {
  return n === 1 ? `${key}.unreadable` : `${key}.unreadable.${n}`;
}

/** The first set-aside name under the key that holds nothing, so no copy replaces another. */
function freeSetAsideKey(storage: Storage, key: string): string {
  let n = 1;
  while (storage.getItem(setAsideKey(key, n)) !== null) n++;
  return setAsideKey(key, n);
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

/** The one rule for a write that cannot land: the shell's answer about the data folder. */
function folderFailure(report: Omit<ShellStorageReport, "stored">): StorageFailure | null {
  if (report.writable) return null;
  return { problem: report.problem ?? "denied", folder: report.folder, detail: report.detail };
}

/**
 * Reads the shell's report once, at the stores' creation. Answers whether the stored
 * documents are there but cannot be read: then nothing may be written over them this run.
 */
function checkDataFolder(storage: Storage | undefined): boolean {
  const report = shellStorageReport();
  const failure = report && folderFailure(report);
  if (!report || !failure) return false;
  // A folder that cannot be written leaves the web view unable to open its database, which
  // it then shows as empty.
  const unreadable = report.stored && storage !== undefined && storage.length === 0;
  reportStorageProblem({ ...failure, unreadable });
  return unreadable;
}

let blockedByDataFolder: boolean | undefined;

/**
 * The one detector of a lost write. The web view answers later reads from memory and puts a
 * write on disk on its own time, so a write it cannot land looks kept from here: the shell is
 * asked whether the data folder has room for what was written, log included, and the write
 * counts as saved once it says so. An answer counts only while no later write of the same key
 * has started; outside the shell a write the storage took counts as saved.
 */
function writeConfirmer() {
  const writes = new Map<string, number>();
  return (key: string, length: number) => {
    if (!isDesktopShell()) {
      reportWrite(key);
      return;
    }
    const write = (writes.get(key) ?? 0) + 1;
    writes.set(key, write);
    const latest = () => writes.get(key) === write;
    dataFolderRoom(length).then(
      (room) => {
        if (latest()) reportWrite(key, folderFailure(room) ?? undefined);
      },
      // A shell that cannot tell: the storage took it, which is all that is known.
      () => {
        if (latest()) reportWrite(key);
      },
    );
  };
}

/** The stored document of a text, or null when it is unreadable or too deep to handle. */
function readDocument(text: string): StorageValue<JsonRecord> | null {
  if (nestsDeeperThan(text, maxStoredNesting)) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isRecord(parsed) || !isRecord(parsed.state)) return null;
  // Another number is the store's own to migrate or refuse; anything else reads as its own.
  return {
    state: parsed.state,
    version: typeof parsed.version === "number" ? parsed.version : undefined,
  };
}

/** A stored document that could not be loaded, waiting to be copied aside before the first write. */
interface Unloaded {
  text: string;
  asideKey: string;
}

/**
 * Storage over localStorage for one store's document. Loading never writes. A document that
 * is unreadable, too deep, of a version the store refuses, or that its restore refuses is
 * reported and copied aside under a name of its own, as best it can be, just before the first
 * write replaces it. Every write's outcome goes to the save status, so a failed one is shown
 * and the next change tries again. When localStorage cannot be reached the stores live in
 * memory and each change warns.
 */
function createDocumentStorage<S>(storage: Storage | undefined, blocked: boolean) {
  const confirmWrite = writeConfirmer();
  const unloaded = new Map<string, Unloaded>();
  // The text of a document handed to the store, until the store says whether it took it.
  const handedOver = new Map<string, string>();

  const refuse = (key: string, text: string) => {
    if (!storage) return;
    const aside = { text, asideKey: freeSetAsideKey(storage, key) };
    unloaded.set(key, aside);
    reportSetAside(key, aside.asideKey);
  };

  // Writes the waiting copy; answers its length when it was written just now.
  const setAside = (key: string): number => {
    const aside = unloaded.get(key);
    if (aside === undefined || !storage) return 0;
    try {
      storage.setItem(aside.asideKey, aside.text);
      return aside.text.length;
    } catch (error) {
      console.error(`Could not keep the unreadable "${key}" aside:`, error);
      reportSetAsideFailure(failureOf(error));
      return 0;
    }
  };

  const write = (key: string, text: string) => {
    if (!storage) return;
    const copied = setAside(key);
    let written = text.length + copied;
    try {
      storage.setItem(key, text);
    } catch (error) {
      if (!copied) throw error;
      // The copy took the room the store's own document needs: the document wins.
      storage.removeItem(unloaded.get(key)!.asideKey);
      reportSetAsideFailure(failureOf(error));
      storage.setItem(key, text);
      written = text.length;
    }
    // The unreadable text is gone now, copied or not.
    unloaded.delete(key);
    confirmWrite(key, written);
  };

  const documentStorage: PersistStorage<S> = {
    getItem(key): StorageValue<S> | null {
      if (blocked) return null;
      const text = storage?.getItem(key) ?? null;
      if (text === null) return null;
      const document = readDocument(text);
      if (document === null) refuse(key, text);
      else handedOver.set(key, text);
      return document as StorageValue<S> | null;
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
        reportWrite(key, { problem: "unreachable" });
        return;
      }
      const document: PersistedStoreDocument<S> = { state: value.state, version: value.version };
      try {
        write(key, JSON.stringify(document));
      } catch (error) {
        // The change stays in memory and is written with the next one.
        console.error(`Could not write "${key}":`, error);
        reportWrite(key, failureOf(error));
      }
    },
    removeItem(key) {
      storage?.removeItem(key);
    },
  };

  /** The store could not take the document it was handed (another version, or restore refused). */
  const notTaken = (key: string) => {
    const text = handedOver.get(key);
    handedOver.delete(key);
    if (text !== undefined) refuse(key, text);
  };
  const taken = (key: string) => handedOver.delete(key);
  return { documentStorage, notTaken, taken };
}

/** What a store says of its persisted document. */
export interface DocumentOptions<T> extends Pick<
  PersistOptions<T, T>,
  "name" | "version" | "migrate"
> {
  /** Turns the stored (or migrated) state into the store's data members; it may throw. */
  restore: (state: JsonRecord) => JsonRecord;
}

/**
 * The persist options of a store kept as one document. The store's `version` and `migrate`
 * are zustand's own: a document of another version is migrated by it, or, without `migrate`,
 * left unloaded (zustand logs it) and set aside.
 */
export function persistedDocument<T extends object>(
  options: DocumentOptions<T>,
): PersistOptions<T, T> {
  const storage = reachableLocalStorage();
  blockedByDataFolder ??= checkDataFolder(storage);
  const { documentStorage, notTaken, taken } = createDocumentStorage<T>(
    storage,
    blockedByDataFolder,
  );
  const { restore, ...persist } = options;
  return {
    ...persist,
    storage: documentStorage,
    merge(persisted, current) {
      if (persisted === undefined) {
        notTaken(options.name);
        return current;
      }
      try {
        if (!isRecord(persisted)) throw new TypeError("the stored state is no record");
        const restored = restoreDataMembers(current, restore(persisted));
        taken(options.name);
        return restored;
      } catch (error) {
        console.error(`Stored document "${options.name}" could not be loaded:`, error);
        notTaken(options.name);
        return current;
      }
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
