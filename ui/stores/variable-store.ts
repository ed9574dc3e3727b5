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

/** The native commands behind the values: each is asked only while a text uses its values. */
export type VariableSource = "stats" | "ping" | "processes";

export const variableSources: Partial<Record<VariableName, VariableSource>> = {
  ram: "stats",
  cpu: "stats",
  username: "stats",
  computer: "stats",
  "spotify.song": "processes",
  "spotify.artist": "processes",
  "steam.game": "processes",
  fps: "processes",
  ping: "ping",
};

export interface VariableStore {
  /** The one shared set of values, written by the refresh and read when substituting. */
  values: VariableValues;
  /** Set while the refresh runs. */
  stopRefresh: StopTimer | undefined;
  setValues(patch: Partial<VariableValues>): void;
}

export const useVariableStore = create<VariableStore>()((set) => ({
  values: Object.fromEntries(variableNames.map((n) => [n, ""])) as VariableValues,
  stopRefresh: undefined,
  setValues: (patch) => set((s) => ({ values: { ...s.values, ...patch } })),
}));
