import type { PersistStorage, StorageValue } from "zustand/middleware";
import { isRecord } from "../model/json-values";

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

/**
 * Storage for zustand's persist middleware over localStorage. Loading never writes the
 * store's own key; a document that is unreadable or of another version is copied aside once,
 * just before the first write replaces it. Undefined when localStorage cannot be reached,
 * which makes persist keep the store in memory and warn at each change.
 */
export function createDocumentStorage<S>(): PersistStorage<S> | undefined {
  const storage = reachableLocalStorage();
  if (!storage) return undefined;
  const pendingSetAside = new Map<string, string>();

  return {
    getItem(key): StorageValue<S> | null {
      const text = storage.getItem(key);
      if (text === null) return null;
      let parsed: unknown;
      try {
        parsed = JSON.parse(text);
      } catch {
        pendingSetAside.set(key, text);
        return null;
      }
      if (isRecord(parsed) && typeof parsed.version === "number" && parsed.version !== storeDocumentVersion) {
        console.error(`Stored document "${key}" has version ${parsed.version}; starting from the defaults.`);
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
      const document: PersistedStoreDocument<S> = { state: value.state, version: storeDocumentVersion };
      try {
        const aside = pendingSetAside.get(key);
        if (aside !== undefined) {
          storage.setItem(setAsideKey(key), aside);
          pendingSetAside.delete(key);
        }
        storage.setItem(key, JSON.stringify(document));
      } catch (error) {
        // The change stays in memory; only its copy on disk is missing.
        console.error(`Could not write "${key}":`, error);
      }
    },
    removeItem(key) {
      storage.removeItem(key);
    },
  };
}
