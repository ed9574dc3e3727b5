import { create } from "zustand";
import { repeatEvery, type StopTimer } from "./second-clock";

export const tickIntervalMs = 1000;

export interface RunnerFields {
  /** Set while the tick runs. */
  stopTick: StopTimer | undefined;
  /** JSON of the last payload handed to discord_set_activity; empty means the next tick sends. */
  lastPayloadText: string;
  lastAutomationCheckAt: number;
  /** When a tick last sent or looked at the held connection. */
  lastConnectionCheckAt: number;
  /** Process names of the last automation check. */
  automationProcessList: string[];
  /** Origin of the image rotation: the moment of the last successful start. */
  rotationEpoch: number;
  /**
   * Counts the operations that change the run (start, pause, stop, a failed send). An
   * operation that waited for a native answer goes on only while the count is the one it
   * saw before waiting, so a stop or pause pressed meanwhile is never undone.
   */
  generation: number;
}

export interface RunnerStore extends RunnerFields {
  /** Marks a new operation on the run; returns its generation. */
  beginOperation(): number;
  isCurrent(generation: number): boolean;
  startTicker(tick: () => void): void;
  /** Stops the tick; the next start sends at once. */
  stopTicker(): void;
}

// The live runner's own bookkeeping: in memory only and read by no view.
export const useRunnerStore = create<RunnerStore>()((set, get) => ({
  stopTick: undefined,
  lastPayloadText: "",
  lastAutomationCheckAt: 0,
  lastConnectionCheckAt: 0,
  automationProcessList: [],
  rotationEpoch: 0,
  generation: 0,
  beginOperation() {
    const generation = get().generation + 1;
    set({ generation });
    return generation;
  },
  isCurrent: (generation) => get().generation === generation,
  startTicker(tick) {
    if (get().stopTick) return;
    set({ stopTick: repeatEvery(tickIntervalMs, tick) });
  },
  stopTicker() {
    get().stopTick?.();
    set({ stopTick: undefined, lastPayloadText: "" });
  },
}));
