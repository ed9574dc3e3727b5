import { TitledCard } from "../../components/glass-card";
import { SelectField } from "../../components/select-field";
import type { PresenceConfig, TimestampMode } from "../../model";
import { Field, type MemberEditor } from "./field";

export const timestampModeOptions: readonly { value: TimestampMode; label: string }[] = [
  { value: "none", label: "None" },
  { value: "elapsed", label: "Elapsed (since start)" },
  { value: "countdown", label: "Countdown (to end time)" },
  { value: "customStart", label: "Custom start time" },
  { value: "customEnd", label: "Custom end time" },
];

export function TimerSection({
  value: timestamps,
  onChange,
}: MemberEditor<PresenceConfig["timestamps"]>) {
  const change = (patch: Partial<PresenceConfig["timestamps"]>) =>
    onChange({ ...timestamps, ...patch });
  const { mode, customStart, customEnd } = timestamps;
  return (
    <TitledCard title="Timestamps">
      <div className="space-y-3">
        <SelectField
          aria-label="Timer"
          options={timestampModeOptions}
          value={mode}
          onChange={(e) => change({ mode: e.target.value as TimestampMode })}
        />
        {mode === "customStart" && (
          <Field
            label="Start time"
            type="datetime-local"
            value={customStart ?? ""}
            onChange={(e) => change({ customStart: e.target.value || null })}
          />
        )}
        {(mode === "countdown" || mode === "customEnd") && (
          <Field
            label="End time"
            type="datetime-local"
            value={customEnd ?? ""}
            onChange={(e) => change({ customEnd: e.target.value || null })}
          />
        )}
      </div>
    </TitledCard>
  );
}
