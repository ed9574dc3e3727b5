// One program start for the tests: every store back to its initial state (captured once, when
// its module loaded), nothing stored, the runner's timers stopped. Operations still under way
// from before stay outdated.
import type { StoreApi } from "zustand";
import { useRunnerStore } from "../stores/runner-store";
import { useVariableStore } from "../stores/variable-store";

const isStore = (value: unknown): value is StoreApi<object> =>
  typeof value === "function" && "getInitialState" in value && "setState" in value;

const everyStore = Object.values(
  import.meta.glob<Record<string, unknown>>("../stores/*-store.ts", { eager: true }),
).flatMap((module) => Object.values(module).filter(isStore));

const initialStates = new Map(everyStore.map((store) => [store, store.getInitialState()]));

// A fresh copy of the data, so a case that changes a value in place leaves the next one alone.
function copyOf(state: object): object {
  return Object.fromEntries(
    Object.entries(state).map(([key, value]) => {
      if (typeof value === "function") return [key, value];
      try {
        return [key, structuredClone(value)];
      } catch {
        return [key, value];
      }
    }),
  );
}

export function resetStores(): void {
  const { stopTick, generation } = useRunnerStore.getState();
  stopTick?.();
  useVariableStore.getState().stopRefresh?.();
  for (const [store, initial] of initialStates) store.setState(copyOf(initial), true);
  // The persisted stores have just written their initial documents.
  localStorage.clear();
  useRunnerStore.setState({ generation: generation + 1 });
}
