// Puts the runner back to a program start: its timers stopped, nothing looked up or
// remembered, the run stopped. Operations still under way from before stay outdated.
import type { StoreApi } from "zustand";
import { useLookupStore } from "../stores/lookup-store";
import { useRunStateStore } from "../stores/run-state-store";
import { useRunnerStore } from "../stores/runner-store";
import { useVariableStore } from "../stores/variable-store";

export function resetRunner(): void {
  const { stopTick, generation } = useRunnerStore.getState();
  stopTick?.();
  useVariableStore.getState().stopRefresh?.();
  for (const store of [useRunnerStore, useVariableStore, useLookupStore, useRunStateStore])
    resetStore(store as StoreApi<unknown>);
  useRunnerStore.setState({ generation: generation + 1 });
}

export function resetStore<T>(store: StoreApi<T>): void {
  store.setState(store.getInitialState(), true);
}
