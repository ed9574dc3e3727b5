import { buildSettings } from "../build-settings";
import {
  discordClearActivity,
  discordConnect,
  discordDisconnect,
  discordIsConnected,
  discordSetActivity,
} from "../bridge/commands";
import { shellEvents } from "../bridge/event-names";
import { loadEventsService } from "../bridge/services";
import { errorText, isDesktopShell } from "../bridge/shell-bridge";
import type { Profile } from "../model/types";
import { useProfileStore } from "../stores/profile-store";
import { useRunStateStore, type AutomationSource } from "../stores/run-state-store";
import { useRunnerStore } from "../stores/runner-store";
import { useSettingsStore } from "../stores/settings-store";
import { buildActivityPayload, serializeActivityPayload } from "./activity-payload";
import { runAutomationCheck } from "./automation";
import { notifyUpdateAtLaunch } from "./update-service";
import { refreshVariablesFor, startVariableRefresh } from "./variables";

export const appVersion = buildSettings.version;
export const discordApplicationId = buildSettings.discordAppId;

/** Every profile broadcasts under the built-in application, whatever its own id says. */
export function resolveApplicationId(applicationId: string): string {
  void applicationId;
  return discordApplicationId;
}

const automationIntervalMs = 10000;
// How long a start waits for the values its texts use: a process scan is bounded at 2 s
// natively; past this the first payload goes out with what is known.
const startValuesWaitMs = 2500;

// Set while a tick's look at the held connection waits, so a busy command worker does not
// collect one look per tick.
let connectionCheckPending = false;
// An unchanged text looks at the held connection every other tick: a quit Discord still shows
// within two seconds, at half the bridge calls of a look every second.
const connectionCheckMs = 2000;
const tickSlackMs = 500;

/**
 * Asks the native side to look at the held connection, which rejects, as a failed send
 * would, when Discord has closed it: a quit client shows while the text stays the same.
 */
async function checkConnection(): Promise<void> {
  if (!isDesktopShell() || connectionCheckPending) return;
  connectionCheckPending = true;
  try {
    await discordIsConnected();
  } finally {
    connectionCheckPending = false;
  }
}

const ignore = () => undefined;
const runState = () => useRunStateStore.getState();
const runner = () => useRunnerStore.getState();
const beginRunOperation = () => runner().beginOperation();
const isCurrentOperation = (generation: number) => runner().isCurrent(generation);

function failRun(text: string): void {
  beginRunOperation();
  runState().setError(text);
  runner().stopTicker();
}

/** One tick: maybe automation, then send the live profile's payload when its text changed. */
export async function runTick(): Promise<void> {
  const { generation, lastAutomationCheckAt } = runner();
  const run = runState();
  if (run.runState !== "running" || !run.runningProfileId) return;
  try {
    const now = Date.now();
    if (now - lastAutomationCheckAt > automationIntervalMs) {
      useRunnerStore.setState({ lastAutomationCheckAt: now });
      if (await runAutomationCheck(run, startProfile)) return;
    }
    const profile = useProfileStore.getState().profiles.find((p) => p.id === run.runningProfileId);
    if (!profile) return;
    const payload = buildActivityPayload(profile, run.startedAt ?? now, {
      now: Date.now(),
      epoch: runner().rotationEpoch,
    });
    const text = serializeActivityPayload(payload);
    if (text === runner().lastPayloadText) {
      if (now - runner().lastConnectionCheckAt < connectionCheckMs - tickSlackMs) return;
      useRunnerStore.setState({ lastConnectionCheckAt: now });
      return await checkConnection();
    }
    // A send that takes is a look at the connection too.
    useRunnerStore.setState({ lastPayloadText: text, lastConnectionCheckAt: now });
    await discordSetActivity(payload);
  } catch (error) {
    if (isCurrentOperation(generation)) failRun(errorText(error));
  }
}

/** Makes a profile live; never fails to its caller (a failure lands in the run state). */
export async function startProfile(
  profile: Profile,
  source: AutomationSource = "manual",
): Promise<void> {
  const generation = beginRunOperation();
  const appId = resolveApplicationId(profile.applicationId);
  startVariableRefresh();
  const { connectedAppId } = runState();
  try {
    if (isDesktopShell()) {
      // A rejection means the held connection was found closed, and dropped: connect afresh.
      const connected = connectedAppId === appId && (await discordIsConnected().catch(() => false));
      if (!isCurrentOperation(generation)) return;
      if (!connected) {
        await discordConnect(appId);
        if (!isCurrentOperation(generation)) return;
      }
      const { details, state, assets } = profile.config;
      await refreshVariablesFor(
        [details, state, assets.largeText, assets.smallText],
        startValuesWaitMs,
      );
      if (!isCurrentOperation(generation)) return;
    }
    useRunnerStore.setState({ rotationEpoch: Date.now(), lastPayloadText: "" });
    runState().setRunning(profile.id, appId, source);
    runner().startTicker(() => void runTick());
  } catch (error) {
    if (isCurrentOperation(generation)) {
      beginRunOperation();
      runState().setError(errorText(error));
    }
    return;
  }
  await runTick();
}

export async function stopPresence(): Promise<void> {
  const generation = beginRunOperation();
  runner().stopTicker();
  if (isDesktopShell()) {
    await discordClearActivity().catch(ignore);
    if (!isCurrentOperation(generation)) return;
    await discordDisconnect().catch(ignore);
    if (!isCurrentOperation(generation)) return;
  }
  runState().setStopped();
}

export async function pausePresence(): Promise<void> {
  if (runState().runState !== "running") return;
  const generation = beginRunOperation();
  runner().stopTicker();
  if (isDesktopShell()) {
    await discordClearActivity().catch(ignore);
    if (!isCurrentOperation(generation)) return;
  }
  runState().setPaused();
}

export async function resumePresence(): Promise<void> {
  const { runState: state, runningProfileId } = runState();
  if (state !== "paused" || !runningProfileId) return;
  const profile = useProfileStore.getState().profiles.find((p) => p.id === runningProfileId);
  if (!profile) return;
  await startProfile(profile, "manual");
}

/** The interface's start-up: variables, tray listeners, the launch-time update notice, auto-start. */
export async function runStartup(): Promise<void> {
  startVariableRefresh();
  if (isDesktopShell()) {
    try {
      const { listen } = await loadEventsService();
      await listen(shellEvents.trayPause, () => void pausePresence());
      await listen(shellEvents.trayResume, () => void resumePresence());
    } catch {
      return;
    }
  }
  const settings = useSettingsStore.getState().settings;
  if (settings.autoUpdate) void notifyUpdateAtLaunch(settings.notifications);
  if (settings.autoConnect && settings.autoStartProfileId) {
    const profile = useProfileStore
      .getState()
      .profiles.find((p) => p.id === settings.autoStartProfileId);
    if (profile) await startProfile(profile, "manual");
  }
}
