// Test helpers for the runner: a program start (stores back to their first state, nothing
// stored) over a fake bridge, with fake timers.
import { vi } from "vitest";
import type { ActivityPayload } from "../bridge/commands";
import type { PresenceConfig, Profile } from "../model/types";
import * as runner from "../runner/presence-runner";
import * as variables from "../runner/variables";
import * as stores from "../stores";
import { useRunnerStore } from "../stores/runner-store";
import { installFakeBridge, type FakeBridge } from "./fake-bridge";
import { resetStores } from "./reset-stores";

export const launchMoment = new Date(2026, 11, 14, 12, 0, 0).getTime();

export async function freshRun(options: { shell?: boolean } = {}) {
  // A previous run's service loads that are still pending must land (and find no bridge)
  // before this run installs its own, or their calls would show up here.
  vi.useRealTimers();
  delete window.__ORVI__;
  await vi.dynamicImportSettled();
  await new Promise((resolve) => setTimeout(resolve, 0));
  resetStores();
  vi.useFakeTimers({ now: launchMoment });
  delete window.__ORVI__;
  const fake: FakeBridge | undefined = options.shell === false ? undefined : installFakeBridge();
  // The variable refresh runs from start-up on; its first cycle is settled and forgotten here
  // so that the calls below are the runner's own.
  variables.startVariableRefresh();
  await vi.advanceTimersByTimeAsync(0);
  fake?.clearCalls();

  function addProfile(name: string, edit: (c: PresenceConfig) => void = () => {}): Profile {
    const profile = stores.useProfileStore.getState().add(name);
    const config = structuredClone(profile.config);
    config.details = name;
    edit(config);
    stores.useProfileStore.getState().update(profile.id, { config });
    return stores.useProfileStore.getState().profiles.find((p) => p.id === profile.id)!;
  }

  /** The Discord commands (and process-list requests) sent so far, in order. */
  const discordCalls = (withProcesses = true) =>
    (fake?.commands() ?? []).filter(
      (c) => c.startsWith("discord_") || (withProcesses && c === "get_processes"),
    );
  const sentPayloads = () =>
    (fake?.callsOf("discord_set_activity") ?? []).map((c) => c.args.payload as ActivityPayload);
  const run = () => stores.useRunStateStore.getState();
  /** The runner's own bookkeeping. */
  const runnerState = () => useRunnerStore.getState();
  /** Lets pending answers settle without moving the clock. */
  const settle = () => vi.advanceTimersByTimeAsync(0);
  const advance = (ms: number) => vi.advanceTimersByTimeAsync(ms);

  return {
    fake: fake as FakeBridge,
    runner,
    stores,
    variables,
    runnerState,
    addProfile,
    discordCalls,
    sentPayloads,
    run,
    settle,
    advance,
  };
}

export function cleanUpRun(): void {
  delete window.__ORVI__;
  vi.useRealTimers();
}
