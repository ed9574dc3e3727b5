import { getProcesses } from "../bridge/commands";

// A process scan walks every process on the native side: the variable refresh, the
// automation check and the Automation page share one answer instead of each asking.
let pending: Promise<string[]> | null = null;
let latest: { at: number; names: string[] } | null = null;

/**
 * The running process names: the answer of a request under way, else the last answer when it
 * is at most `maxAgeMs` old, else a new `get_processes`. A rejection reaches every caller that
 * shared the request and is not remembered.
 */
export function sharedProcessList(maxAgeMs: number): Promise<string[]> {
  if (pending) return pending;
  if (latest && Date.now() - latest.at <= maxAgeMs) return Promise.resolve(latest.names);
  const request = getProcesses().then((names) => {
    latest = { at: Date.now(), names };
    return names;
  });
  pending = request;
  const done = () => {
    if (pending === request) pending = null;
  };
  request.then(done, done);
  return request;
}

/** Forgets the last answer (tests start each case from a program start). */
export function forgetProcessList(): void {
  pending = null;
  latest = null;
}
