import { create } from "zustand";
import { platform } from "../model/platform";
import type { StopTimer } from "./second-clock";

/** The native commands behind the values: each is asked only while a text uses its values. */
export type VariableSource = "stats" | "ping" | "processes";

// Every variable once, in the catalogue's order: its name (the token is `{name}`), what the
// editor's catalogue says it shows, and the native source of its value (none for the clock).
export const variableTable = [
  { name: "time", description: "Current time" },
  { name: "date", description: "Current date" },
  { name: "ram", description: "RAM usage", source: "stats" },
  { name: "cpu", description: "CPU usage", source: "stats" },
  { name: "username", description: platform.texts.usernameVariable, source: "stats" },
  { name: "computer", description: "Computer name", source: "stats" },
  { name: "spotify.song", description: "Spotify song", source: "processes" },
  { name: "spotify.artist", description: "Spotify artist", source: "processes" },
  { name: "steam.game", description: "Running Steam game", source: "processes" },
  { name: "fps", description: "Game FPS", source: "processes" },
  { name: "ping", description: "Ping to Discord", source: "ping" },
] as const satisfies readonly { name: string; description: string; source?: VariableSource }[];

export type VariableName = (typeof variableTable)[number]["name"];
export type VariableValues = Record<VariableName, string>;

export const variableNames: readonly VariableName[] = variableTable.map((v) => v.name);

export const variableSources: Partial<Record<VariableName, VariableSource>> = Object.fromEntries(
  variableTable.flatMap((v) => ("source" in v ? [[v.name, v.source]] : [])),
);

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
