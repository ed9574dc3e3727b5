import { TitledCard } from "../../components/glass-card";
import type { PresenceConfig } from "../../model";
import { Field, type MemberEditor } from "./field";

const assetFields = [
  ["largeImage", "Large image key", "asset key or URL"],
  ["largeText", "Large image text", "Tooltip on hover"],
  ["smallImage", "Small image key", "corner badge"],
  ["smallText", "Small image text", "Badge tooltip"],
] as const;

export function AssetsSection({ value: assets, onChange }: MemberEditor<PresenceConfig["assets"]>) {
  return (
    <TitledCard title="Assets">
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
        {assetFields.map(([field, label, placeholder]) => (
          <Field
            key={field}
            label={label}
            placeholder={placeholder}
            value={assets[field]}
            onChange={(e) => onChange({ ...assets, [field]: e.target.value })}
          />
        ))}
      </div>
    </TitledCard>
  );
}
