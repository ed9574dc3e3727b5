// Module-wide variables of the live runner: one set per program run, neither persisted nor
// observed.

export const tickIntervalMs = 1000;
export const automationIntervalMs = 10000;

export const runnerVariables = {
  tickTimer: undefined as ReturnType<typeof setInterval> | undefined,
  /** JSON of the last payload handed to discord_set_activity; empty means the next tick sends. */
  lastPayloadText: "",
  lastAutomationCheckAt: 0,
  /** Process names of the last automation check. */
  automationProcessList: [] as string[],
  /** Origin of the image rotation: the moment of the last successful start. */
  rotationEpoch: 0,
  /**
   * Counts the operations that change the run (start, pause, stop, a failed send). An
   * operation that waited for a native answer goes on only while the count is the one it
   * saw before waiting, so a stop or pause pressed meanwhile is never undone.
   */
  generation: 0,
};

/** Marks a new operation on the run; returns its generation. */
export function beginRunOperation(): number {
  return ++runnerVariables.generation;
}

export function isCurrentOperation(generation: number): boolean {
  return runnerVariables.generation === generation;
}
