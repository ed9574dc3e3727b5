import { create } from "zustand";

export type RunState = "stopped" | "running" | "paused" | "error";
export type AutomationSource = "manual" | "process" | "scheduler";

export interface RunStateFields {
  runState: RunState;
  runningProfileId: string | null;
  connectedAppId: string | null;
  error: string | null;
  automationSource: AutomationSource | null;
  startedAt: number | null;
  pausedAt: number | null;
}

export interface RunStateStore extends RunStateFields {
  setRunning(profileId: string, appId: string, source?: AutomationSource): void;
  setStopped(): void;
  setPaused(): void;
  setError(text: string): void;
}

/** In memory only: every program run begins stopped. */
export const useRunStateStore = create<RunStateStore>()((set) => ({
  runState: "stopped",
  runningProfileId: null,
  connectedAppId: null,
  error: null,
  automationSource: null,
  startedAt: null,
  pausedAt: null,
  setRunning: (profileId, appId, source = "manual") =>
    set({
      runState: "running",
      runningProfileId: profileId,
      connectedAppId: appId,
      error: null,
      automationSource: source,
      startedAt: Date.now(),
      pausedAt: null,
    }),
  setStopped: () =>
    set({
      runState: "stopped",
      runningProfileId: null,
      connectedAppId: null,
      automationSource: null,
      startedAt: null,
      pausedAt: null,
    }),
  setPaused: () => set({ runState: "paused", pausedAt: Date.now() }),
  setError: (text) => set({ runState: "error", connectedAppId: null, error: text, pausedAt: null }),
}));
