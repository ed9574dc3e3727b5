import { create } from "zustand";

interface Lookup {
  pending?: Promise<unknown>;
  settled?: { at: number; value: unknown };
}

export interface LookupStore {
  /** By key: the request under way and the last answer. */
  lookups: Readonly<Record<string, Lookup>>;
}

// Answers the interface asks the native side or Discord for, shared by every reader.
export const useLookupStore = create<LookupStore>()(() => ({ lookups: {} }));

function putLookup(key: string, lookup: Lookup): void {
  useLookupStore.setState((s) => ({ lookups: { ...s.lookups, [key]: lookup } }));
}

/** The last answer for the key, as a selector for views. */
export const settledLookup =
  <T>(key: string) =>
  (s: LookupStore): T | undefined =>
    s.lookups[key]?.settled?.value as T | undefined;

/**
 * The answer of a request under way for the key, else the last answer when it is at most
 * `maxAgeMs` old, else a new request. An answer is stored before any caller sees it; a
 * rejection reaches every caller that shared the request and is not remembered.
 */
export function sharedLookup<T>(
  key: string,
  maxAgeMs: number,
  request: () => Promise<T>,
): Promise<T> {
  const lookup = useLookupStore.getState().lookups[key];
  if (lookup?.pending) return lookup.pending as Promise<T>;
  if (lookup?.settled && Date.now() - lookup.settled.at <= maxAgeMs)
    return Promise.resolve(lookup.settled.value as T);
  // A request that outlived a reset of the store is no longer this store's to settle.
  const stillOurs = () => useLookupStore.getState().lookups[key]?.pending === started;
  const started: Promise<T> = request().then(
    (value) => {
      if (stillOurs()) putLookup(key, { settled: { at: Date.now(), value } });
      return value;
    },
    (error: unknown) => {
      if (stillOurs()) putLookup(key, { settled: lookup?.settled });
      throw error;
    },
  );
  putLookup(key, { ...lookup, pending: started });
  return started;
}
