import { create } from "zustand";
import type { StopTimer } from "./second-clock";

export const variableNames = [
  "time",
  "date",
  "ram",
  "cpu",
  "username",
  "computer",
  "spotify.song",
  "spotify.artist",
  "steam.game",
  "fps",
  "ping",
] as const;

export type VariableName = (typeof variableNames)[number];
export type VariableValues = Record<VariableName, string>;

export interface VariableStore {
  /** The one shared set of values, written by the refresh and read when substituting. */
  values: VariableValues;
  /** When a substituted text last used a value read from the process list. */
  processValuesUsedAt: number;
  /** Set while the refresh runs. */
  stopRefresh: StopTimer | undefined;
  setValues(patch: Partial<VariableValues>): void;
}

export const useVariableStore = create<VariableStore>()((set) => ({
  values: Object.fromEntries(variableNames.map((n) => [n, ""])) as VariableValues,
  processValuesUsedAt: Number.NEGATIVE_INFINITY,
  stopRefresh: undefined,
  setValues: (patch) => set((s) => ({ values: { ...s.values, ...patch } })),
}));
