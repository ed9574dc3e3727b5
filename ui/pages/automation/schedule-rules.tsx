import { CalendarClock, Plus } from "lucide-react";
import { Button } from "../../components/button";
import { Input } from "../../components/input";
import type { SelectOption } from "../../components/select-field";
import { newId, type Profile, type ScheduleBlock } from "../../model";
import { useSettingsStore } from "../../stores";
import {
  ProfileField,
  RuleField,
  RuleListCard,
  useAutomationRows,
  type RuleFields,
} from "./rule-list";

const timeFields = [
  ["start", "From"],
  ["end", "Until"],
] as const;

const BlockFields: RuleFields<ScheduleBlock, readonly SelectOption[]> = ({
  row: block,
  change,
  context: choices,
}) => (
  <>
    {timeFields.map(([member, label]) => (
      <RuleField key={member} label={label}>
        {(id) => (
          <Input
            id={id}
            type="time"
            className="w-28"
            value={block[member]}
            onChange={(e) => change({ [member]: e.target.value })}
          />
        )}
      </RuleField>
    ))}
    <ProfileField
      label="Profile"
      choices={choices}
      value={block.profileId}
      onChange={(profileId) => change({ profileId })}
    />
    <RuleField label="Label" className="min-w-32 flex-1">
      {(id) => (
        <Input
          id={id}
          placeholder="Working"
          value={block.label}
          onChange={(e) => change({ label: e.target.value })}
        />
      )}
    </RuleField>
  </>
);

export function SchedulerCard({
  profiles,
  choices,
}: {
  profiles: readonly Profile[];
  choices: readonly SelectOption[];
}) {
  const automation = useSettingsStore((s) => s.settings.automation);
  const updateAutomation = useSettingsStore((s) => s.updateAutomation);
  const none = profiles.length === 0;
  const update = useAutomationRows("schedule");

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
    <RuleListCard
      icon={<CalendarClock className="size-[15px] text-accent" aria-hidden />}
      title="Profile scheduler"
      switchedOn={automation.schedulerEnabled}
      onSwitch={(schedulerEnabled) => updateAutomation({ schedulerEnabled })}
      rows={automation.schedule}
      update={update}
      enabledLabel="Block enabled"
      Fields={BlockFields}
      context={choices}
    >
      <Button size="sm" variant="outline" disabled={none} onClick={addBlock}>
        <Plus className="size-3.5" />
        Add time block
      </Button>
      <p className="text-xs text-muted-foreground">
        {none
          ? "Create a profile first."
          : "Blocks can wrap midnight (e.g. 23:00 → 08:00 for Sleeping)."}
      </p>
    </RuleListCard>
  );
}
