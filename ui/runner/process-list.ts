import { getProcesses } from "../bridge/commands";
import { sharedLookup, useLookupStore } from "../stores/lookup-store";

// A process scan walks every process on the native side: the variable refresh, the
// automation check and the Automation page share one answer instead of each asking.
const processListKey = "processes";

/**
 * The running process names: the answer of a request under way, else the last answer when it
 * is at most `maxAgeMs` old, else a new `get_processes`. A rejection reaches every caller that
 * shared the request and is not remembered.
 */
export function sharedProcessList(maxAgeMs: number): Promise<string[]> {
  return sharedLookup(processListKey, maxAgeMs, getProcesses);
}

/** Forgets the last answer (a new shell in a test starts from a program start). */
export function forgetProcessList(): void {
  useLookupStore.setState((s) => {
    const lookups = { ...s.lookups };
    delete lookups[processListKey];
    return { lookups };
  });
}
