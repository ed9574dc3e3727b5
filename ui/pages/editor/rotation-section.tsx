import { Plus } from "lucide-react";
import { Button } from "../../components/button";
import { DeleteButton } from "../../components/delete-button";
import { FieldLabel } from "../../components/field-label";
import { TitledCard } from "../../components/glass-card";
import { Input } from "../../components/input";
import { SelectField, withCurrentOption, type SelectOption } from "../../components/select-field";
import type { PresenceConfig } from "../../model";
import type { MemberEditor } from "./field";

const intervalOptions: readonly SelectOption[] = [
  { value: "5", label: "Every 5 seconds" },
  { value: "10", label: "Every 10 seconds" },
  { value: "30", label: "Every 30 seconds" },
];

/** The large-image frames shown in turn; `idBase` keeps the interval list's id unique. */
export function RotationSection({
  idBase,
  value: animation,
  onChange,
}: { idBase: string } & MemberEditor<PresenceConfig["animation"]>) {
  const change = (patch: Partial<PresenceConfig["animation"]>) =>
    onChange({ ...animation, ...patch });
  const interval = String(animation.intervalSeconds);
  const intervalId = `${idBase}-interval`;
  return (
    <TitledCard
      title="Image rotation"
      switchedOn={animation.enabled}
      onSwitch={(enabled) => change({ enabled })}
    >
      <div className="space-y-3">
        <div className="flex items-center gap-3">
          <FieldLabel htmlFor={intervalId}>Interval</FieldLabel>
          <SelectField
            id={intervalId}
            className="w-40 min-w-fit"
            options={withCurrentOption(intervalOptions, interval, `Every ${interval} seconds`)}
            disabled={!animation.enabled}
            value={interval}
            onChange={(e) => change({ intervalSeconds: Number(e.target.value) })}
          />
        </div>
        {animation.frames.map((frame, index) => (
          <div key={index} className="flex items-center gap-2">
            <Input
              placeholder={`Frame ${index + 1} asset key`}
              disabled={!animation.enabled}
              value={frame.image ?? ""}
              onChange={(e) =>
                change({
                  frames: animation.frames.map((f, i) =>
                    i === index ? { ...f, image: e.target.value } : f,
                  ),
                })
              }
            />
            <DeleteButton
              label="Remove frame"
              className="shrink-0"
              onClick={() => change({ frames: animation.frames.filter((_, i) => i !== index) })}
            />
          </div>
        ))}
        <Button
          size="sm"
          variant="outline"
          disabled={!animation.enabled}
          onClick={() => change({ frames: [...animation.frames, { image: "" }] })}
        >
          <Plus className="size-3.5" />
          Add frame
        </Button>
      </div>
    </TitledCard>
  );
}
