import type { PersistStorage, StorageValue } from "zustand/middleware";
import { isRecord } from "../model/json-values";
import { reportSetAsideFailure, reportWrite } from "./save-status-store";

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

/**
 * Storage for zustand's persist middleware over localStorage. Loading never writes the
 * store's own key; a document that is unreadable or of another version is copied aside once,
 * as best it can be, just before the first write replaces it. Every write reports its outcome
 * to the save status, so a failed one is shown and the next change tries again. When
 * localStorage cannot be reached the stores live in memory and each change warns.
 */
export function createDocumentStorage<S>(): PersistStorage<S> {
  const storage = reachableLocalStorage();
  const pendingSetAside = new Map<string, string>();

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

  return {
    getItem(key): StorageValue<S> | null {
      const text = storage?.getItem(key) ?? null;
      if (text === null) return null;
      let parsed: unknown;
      try {
        parsed = JSON.parse(text);
      } catch {
        pendingSetAside.set(key, text);
        return null;
      }
      if (
        isRecord(parsed) &&
        typeof parsed.version === "number" &&
        parsed.version !== storeDocumentVersion
      ) {
        console.error(
          `Stored document "${key}" has version ${parsed.version}; starting from the defaults.`,
        );
        pendingSetAside.set(key, text);
        return null;
      }
      if (!isRecord(parsed) || !isRecord(parsed.state)) {
        pendingSetAside.set(key, text);
        return null;
      }
      return { state: parsed.state as S, version: storeDocumentVersion };
    },
    setItem(key, value) {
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
        // The unreadable text is gone now, copied or not.
        pendingSetAside.delete(key);
        reportWrite(key);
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
