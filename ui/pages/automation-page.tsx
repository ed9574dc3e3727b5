import { useEffect, useId, useState, type ReactNode } from "react";
import { AnimatePresence, motion } from "motion/react";
import { CalendarClock, Cpu, Plus, Trash2 } from "lucide-react";
import { Button } from "../components/button";
import { FieldLabel } from "../components/field-label";
import { CardHeader, CardTitle, GlassCard } from "../components/glass-card";
import { Input } from "../components/input";
import { SelectField } from "../components/select-field";
import { ToggleSwitch } from "../components/toggle-switch";
import { isDesktopShell } from "../bridge/shell-bridge";
import { sharedProcessList } from "../runner/process-list";
import { variableRefreshMs } from "../runner/variables";
import {
  newId,
  platform,
  type AutomationSettings,
  type ProcessRule,
  type Profile,
  type ScheduleBlock,
} from "../model";
import { useProfileStore, useSettingsStore } from "../stores";
import { PageHead } from "./page-head";

export const processQuickAdd = platform.processQuickAdd;

export const automationPagePollMs = 15_000;

/** A new list in which the row with `id` carries `change`; the others and the order stay. */
function replaceRow<T extends { id: string }>(
  rows: readonly T[],
  id: string,
  change: Partial<T>,
): T[] {
  return rows.map((row) => (row.id === id ? { ...row, ...change } : row));
}

export function updateScheduleBlock(
  automation: AutomationSettings,
  id: string,
  change: Partial<ScheduleBlock>,
) {
  return { schedule: replaceRow(automation.schedule, id, change) };
}

export function updateProcessRule(
  automation: AutomationSettings,
  id: string,
  change: Partial<ProcessRule>,
) {
  return { processRules: replaceRow(automation.processRules, id, change) };
}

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
    const timer = setInterval(poll, automationPagePollMs);
    return () => {
      shown = false;
      clearInterval(timer);
    };
  }, []);
  return names;
}

function RowBox({ children }: { children: ReactNode }) {
  return (
    <motion.div
      layout
      initial={{ opacity: 0, y: -4 }}
      animate={{ opacity: 1, y: 0 }}
      exit={{ opacity: 0 }}
      transition={{ duration: 0.18 }}
      className="flex flex-wrap items-end gap-3 rounded-lg border border-border/60 bg-muted/20 p-3"
    >
      {children}
    </motion.div>
  );
}

function Labelled({
  label,
  className,
  children,
}: {
  label: ReactNode;
  className?: string;
  children: (id: string) => ReactNode;
}) {
  const id = useId();
  return (
    <div className={className}>
      <FieldLabel htmlFor={id} className="mb-1.5 block">
        {label}
      </FieldLabel>
      {children(id)}
    </div>
  );
}

function DeleteRule({ onClick }: { onClick: () => void }) {
  return (
    <Button
      size="icon"
      variant="ghost"
      aria-label="Delete rule"
      className="hover:text-[#f87171]"
      onClick={onClick}
    >
      <Trash2 className="size-3.5" />
    </Button>
  );
}

function CardHead({
  icon,
  title,
  checked,
  onChange,
}: {
  icon: ReactNode;
  title: string;
  checked: boolean;
  onChange: (v: boolean) => void;
}) {
  return (
    <CardHeader>
      <div className="flex items-center gap-2">
        {icon}
        <CardTitle>{title}</CardTitle>
      </div>
      <ToggleSwitch aria-label={title} checked={checked} onCheckedChange={onChange} />
    </CardHeader>
  );
}

type Choices = { value: string; label: string }[];

function SchedulerCard({ profiles, choices }: { profiles: readonly Profile[]; choices: Choices }) {
  const automation = useSettingsStore((s) => s.settings.automation);
  const updateAutomation = useSettingsStore((s) => s.updateAutomation);
  const change = (id: string, patch: Partial<ScheduleBlock>) =>
    updateAutomation(updateScheduleBlock(automation, id, patch));
  const none = profiles.length === 0;

  const addBlock = () =>
    updateAutomation({
      schedule: [
        ...automation.schedule,
        {
          id: newId(),
          profileId: profiles[0].id,
          start: "08:00",
          end: "17:00",
          label: "",
          enabled: true,
        },
      ],
    });

  return (
    <GlassCard>
      <CardHead
        icon={<CalendarClock className="size-[15px] text-accent" aria-hidden />}
        title="Profile scheduler"
        checked={automation.schedulerEnabled}
        onChange={(schedulerEnabled) => updateAutomation({ schedulerEnabled })}
      />
      <div className="space-y-3">
        <AnimatePresence initial={false}>
          {automation.schedule.map((block) => (
            <RowBox key={block.id}>
              <Labelled label="From">
                {(id) => (
                  <Input
                    id={id}
                    type="time"
                    className="w-28"
                    value={block.start}
                    onChange={(e) => change(block.id, { start: e.target.value })}
                  />
                )}
              </Labelled>
              <Labelled label="Until">
                {(id) => (
                  <Input
                    id={id}
                    type="time"
                    className="w-28"
                    value={block.end}
                    onChange={(e) => change(block.id, { end: e.target.value })}
                  />
                )}
              </Labelled>
              <Labelled label="Profile" className="min-w-40 flex-1">
                {(id) => (
                  <ProfileSelect
                    id={id}
                    choices={choices}
                    value={block.profileId}
                    onChange={(profileId) => change(block.id, { profileId })}
                  />
                )}
              </Labelled>
              <Labelled label="Label" className="min-w-32 flex-1">
                {(id) => (
                  <Input
                    id={id}
                    placeholder="Working"
                    value={block.label}
                    onChange={(e) => change(block.id, { label: e.target.value })}
                  />
                )}
              </Labelled>
              <div className="flex h-9 items-center gap-1">
                <ToggleSwitch
                  aria-label="Block enabled"
                  checked={block.enabled}
                  onCheckedChange={(enabled) => change(block.id, { enabled })}
                />
                <DeleteRule
                  onClick={() =>
                    updateAutomation({
                      schedule: automation.schedule.filter((b) => b.id !== block.id),
                    })
                  }
                />
              </div>
            </RowBox>
          ))}
        </AnimatePresence>
        <Button size="sm" variant="outline" disabled={none} onClick={addBlock}>
          <Plus className="size-3.5" />
          Add time block
        </Button>
        <p className="text-xs text-muted-foreground">
          {none
            ? "Create a profile first."
            : "Blocks can wrap midnight (e.g. 23:00 → 08:00 for Sleeping)."}
        </p>
      </div>
    </GlassCard>
  );
}

// A stored id that names no profile stays selected as an unnamed entry until the user picks one.
function ProfileSelect({
  id,
  choices,
  value,
  onChange,
}: {
  id: string;
  choices: Choices;
  value: string;
  onChange: (v: string) => void;
}) {
  const options = choices.some((c) => c.value === value)
    ? choices
    : [...choices, { value, label: "(deleted profile)" }];
  return (
    <SelectField
      id={id}
      options={options}
      value={value}
      onChange={(e) => onChange(e.target.value)}
    />
  );
}

function ProcessCard({ profiles, choices }: { profiles: readonly Profile[]; choices: Choices }) {
  const automation = useSettingsStore((s) => s.settings.automation);
  const updateAutomation = useSettingsStore((s) => s.updateAutomation);
  const running = useRunningProcesses();
  const change = (id: string, patch: Partial<ProcessRule>) =>
    updateAutomation(updateProcessRule(automation, id, patch));
  const none = profiles.length === 0;

  const addRule = (process: string) =>
    updateAutomation({
      processRules: [
        ...automation.processRules,
        { id: newId(), processName: process, profileId: profiles[0].id, enabled: true },
      ],
    });

  return (
    <GlassCard>
      <CardHead
        icon={<Cpu className="size-[15px] text-accent" aria-hidden />}
        title="Process detection"
        checked={automation.processDetectionEnabled}
        onChange={(processDetectionEnabled) => updateAutomation({ processDetectionEnabled })}
      />
      <div className="space-y-3">
        <AnimatePresence initial={false}>
          {automation.processRules.map((rule) => (
            <RowBox key={rule.id}>
              <Labelled
                className="min-w-48 flex-1"
                label={
                  <>
                    Process
                    {isRunning(rule, running) && (
                      <span className="normal-case text-[#34d399]"> · running now</span>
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
                    onChange={(e) => change(rule.id, { processName: e.target.value.toLowerCase() })}
                  />
                )}
              </Labelled>
              <Labelled label="Switch to" className="min-w-40 flex-1">
                {(id) => (
                  <ProfileSelect
                    id={id}
                    choices={choices}
                    value={rule.profileId}
                    onChange={(profileId) => change(rule.id, { profileId })}
                  />
                )}
              </Labelled>
              <div className="flex h-9 items-center gap-1">
                <ToggleSwitch
                  aria-label="Rule enabled"
                  checked={rule.enabled}
                  onCheckedChange={(enabled) => change(rule.id, { enabled })}
                />
                <DeleteRule
                  onClick={() =>
                    updateAutomation({
                      processRules: automation.processRules.filter((r) => r.id !== rule.id),
                    })
                  }
                />
              </div>
            </RowBox>
          ))}
        </AnimatePresence>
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
      </div>
    </GlassCard>
  );
}

export function AutomationPage() {
  const profiles = useProfileStore((s) => s.profiles);
  const choices = profiles.map((p) => ({ value: p.id, label: p.name }));
  return (
    <div className="space-y-5">
      <PageHead
        title="Automation"
        subtitle="Let Orvi switch profiles for you — by time of day or by what's running."
      />
      <SchedulerCard profiles={profiles} choices={choices} />
      <ProcessCard profiles={profiles} choices={choices} />
    </div>
  );
}
