import { useEffect, useMemo, useState } from "react";
import { Cpu } from "lucide-react";
import { Input } from "../../components/input";
import type { SelectOption } from "../../components/select-field";
import { isDesktopShell } from "../../bridge/shell-bridge";
import { newId, platform, type ProcessRule, type Profile } from "../../model";
import { sharedProcessList } from "../../runner/process-list";
import { variableRefreshMs } from "../../runner/variables";
import { useSettingsStore } from "../../stores";
import { repeatEvery } from "../../stores/second-clock";
import {
  ProfileField,
  RuleField,
  RuleListCard,
  useAutomationRows,
  type RuleFields,
} from "./rule-list";

export const processQuickAdd = platform.processQuickAdd;

export const automationPagePollMs = 15_000;

export function isRunning(rule: ProcessRule, runningNames: readonly string[]): boolean {
  return platform.ruleMatches(rule.processName, runningNames);
}

/** The process names running now, every 15 s while the page is shown in the shell. */
function useRunningProcesses(): string[] {
  const [names, setNames] = useState<string[]>([]);
  useEffect(() => {
    if (!isDesktopShell()) return;
    let shown = true;
    const poll = () =>
      sharedProcessList(variableRefreshMs).then(
        (list) => shown && setNames(list),
        () => {},
      );
    poll();
    const stopPolling = repeatEvery(automationPagePollMs, poll);
    return () => {
      shown = false;
      stopPolling();
    };
  }, []);
  return names;
}

interface ProcessContext {
  choices: readonly SelectOption[];
  running: readonly string[];
}

const ProcessFields: RuleFields<ProcessRule, ProcessContext> = ({
  row: rule,
  change,
  context: { choices, running },
}) => (
  <>
    <RuleField
      className="min-w-48 flex-1"
      label={
        <>
          Process
          {isRunning(rule, running) && (
            <span className="normal-case text-success-text"> · running now</span>
          )}
        </>
      }
    >
      {(id) => (
        <Input
          id={id}
          className="font-mono"
          placeholder={platform.processPlaceholder}
          value={rule.processName}
          onChange={(e) => change({ processName: e.target.value.toLowerCase() })}
        />
      )}
    </RuleField>
    <ProfileField
      label="Switch to"
      choices={choices}
      value={rule.profileId}
      onChange={(profileId) => change({ profileId })}
    />
  </>
);

export function ProcessCard({
  profiles,
  choices,
}: {
  profiles: readonly Profile[];
  choices: readonly SelectOption[];
}) {
  const automation = useSettingsStore((s) => s.settings.automation);
  const updateAutomation = useSettingsStore((s) => s.updateAutomation);
  const running = useRunningProcesses();
  const none = profiles.length === 0;
  const context = useMemo(() => ({ choices, running }), [choices, running]);
  const update = useAutomationRows("processRules");

  const addRule = (process: string) =>
    updateAutomation({
      processRules: [
        ...automation.processRules,
        { id: newId(), processName: process, profileId: profiles[0].id, enabled: true },
      ],
    });

  return (
    <RuleListCard
      icon={<Cpu className="size-[15px] text-accent" aria-hidden />}
      title="Process detection"
      switchedOn={automation.processDetectionEnabled}
      onSwitch={(processDetectionEnabled) => updateAutomation({ processDetectionEnabled })}
      rows={automation.processRules}
      update={update}
      enabledLabel="Rule enabled"
      Fields={ProcessFields}
      context={context}
    >
      <div className="flex flex-wrap gap-2">
        {processQuickAdd.map((row) => (
          <button
            key={row.process}
            type="button"
            disabled={none}
            onClick={() => addRule(row.process)}
            className="no-drag rounded-full border border-border px-3 py-1 text-xs text-muted-foreground transition-colors hover:border-foreground/30 hover:text-foreground disabled:pointer-events-none disabled:opacity-40"
          >
            + {row.name}
          </button>
        ))}
      </div>
      <p className="text-xs text-muted-foreground">
        First matching rule wins. Process rules take priority over the scheduler.
      </p>
    </RuleListCard>
  );
}
