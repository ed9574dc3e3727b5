import { isDesktopShell } from "../bridge/shell-bridge";
import { platform } from "../model/platform";
import type { Profile } from "../model/types";
import { useProfileStore } from "../stores/profile-store";
import type { AutomationSource, RunStateFields } from "../stores/run-state-store";
import { useRunnerStore } from "../stores/runner-store";
import { useSettingsStore } from "../stores/settings-store";
import { sharedProcessList } from "./process-list";
import { variableRefreshMs } from "./variables";

/** "08:30" gives 510; a missing piece counts 0, so the empty text is midnight. */
export function parseClockMinutes(text: string): number {
  const [hours, minutes] = text.split(":");
  const read = (piece: string | undefined) => {
    const n = piece === undefined ? 0 : Number.parseInt(piece, 10);
    return Number.isNaN(n) ? 0 : n;
  };
  return read(hours) * 60 + read(minutes);
}

/** The profile id of the first enabled time block holding the current minute, or null. */
export function matchSchedule(now = new Date()): string | null {
  const { schedulerEnabled, schedule } = useSettingsStore.getState().settings.automation;
  if (!schedulerEnabled) return null;
  const minute = now.getHours() * 60 + now.getMinutes();
  for (const block of schedule) {
    if (!block.enabled) continue;
    const start = parseClockMinutes(block.start);
    const end = parseClockMinutes(block.end);
    const holds = start <= end ? start <= minute && minute < end : minute >= start || minute < end;
    if (holds) return block.profileId;
  }
  return null;
}

/** Whether a process rule could match: detection on and at least one rule enabled. */
export function processRulesActive(): boolean {
  const { processDetectionEnabled, processRules } = useSettingsStore.getState().settings.automation;
  return processDetectionEnabled && processRules.some((r) => r.enabled);
}

/** The profile id of the first enabled rule whose process is running, or null. */
export function matchProcessRules(): string | null {
  const { processDetectionEnabled, processRules } = useSettingsStore.getState().settings.automation;
  if (!processDetectionEnabled) return null;
  const running = useRunnerStore.getState().automationProcessList;
  const rule = processRules.find((r) => r.enabled && platform.ruleMatches(r.processName, running));
  return rule ? rule.profileId : null;
}

export type StartFn = (profile: Profile, source: AutomationSource) => Promise<void>;

/**
 * One automation step of a tick, with the run state the tick read. Answers true when the tick
 * must end: automation switched profiles, or another operation changed the run meanwhile.
 */
export async function runAutomationCheck(run: RunStateFields, start: StartFn): Promise<boolean> {
  const { generation, isCurrent } = useRunnerStore.getState();
  // The scan is skipped while no rule could use it; a list the variable refresh fetched in
  // this refresh period serves.
  if (isDesktopShell() && processRulesActive()) {
    try {
      useRunnerStore.setState({
        automationProcessList: await sharedProcessList(variableRefreshMs),
      });
    } catch {
      // The previous list stays in use.
    }
    if (!isCurrent(generation)) return true;
  }
  const byProcess = matchProcessRules();
  const target = byProcess ?? matchSchedule();
  if (!target || target === run.runningProfileId) return false;
  const profile = useProfileStore.getState().profiles.find((p) => p.id === target);
  if (!profile) return false;
  await start(profile, byProcess !== null ? "process" : "scheduler");
  return true;
}
