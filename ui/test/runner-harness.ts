// Test helpers for the runner: a fresh program run (modules, stores, runner variables) over a
// fake bridge, with fake timers.
import { vi } from "vitest";
import type { ActivityPayload } from "../bridge/commands";
import { installFakeBridge, type FakeBridge } from "./fake-bridge";
import type { PresenceConfig, Profile } from "../model/types";

export const launchMoment = new Date(2026, 11, 14, 12, 0, 0).getTime();

export async function freshRun(options: { shell?: boolean } = {}) {
  // A previous run's service loads that are still pending must land (and find no bridge)
  // before this run installs its own, or their calls would show up here.
  vi.useRealTimers();
  await vi.dynamicImportSettled();
  await new Promise((resolve) => setTimeout(resolve, 0));
  vi.useFakeTimers({ now: launchMoment });
  vi.resetModules();
  localStorage.clear();
  delete window.__ORVI__;
  const fake: FakeBridge | undefined = options.shell === false ? undefined : installFakeBridge();
  const runner = await import("../runner/presence-runner");
  const stores = await import("../stores");
  const variables = await import("../runner/variables");
  const { runnerVariables } = await import("../runner/runner-state");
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
  /** Lets pending answers settle without moving the clock. */
  const settle = () => vi.advanceTimersByTimeAsync(0);
  const advance = (ms: number) => vi.advanceTimersByTimeAsync(ms);

  return {
    fake: fake as FakeBridge,
    runner,
    stores,
    variables,
    runnerVariables,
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
