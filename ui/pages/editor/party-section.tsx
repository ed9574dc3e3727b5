import { TitledCard } from "../../components/glass-card";
import type { PresenceConfig } from "../../model";
import { Field, type MemberEditor } from "./field";

// The model holds whole numbers of at least 1; the native side takes signed 32-bit ones.
export function partyNumber(fieldValue: string): number {
  const n = Math.floor(Number(fieldValue) || 0);
  return Math.min(2_147_483_647, Math.max(1, n));
}

const partyFields = [
  ["size", "Party size"],
  ["max", "Party max"],
] as const;

export function PartySection({ value: party, onChange }: MemberEditor<PresenceConfig["party"]>) {
  const change = (patch: Partial<PresenceConfig["party"]>) => onChange({ ...party, ...patch });
  return (
    <TitledCard
      title="Party"
      switchedOn={party.enabled}
      onSwitch={(enabled) => change({ enabled })}
    >
      <div className="grid grid-cols-2 gap-3">
        {partyFields.map(([member, label]) => (
          <Field
            key={member}
            label={label}
            type="number"
            min={1}
            disabled={!party.enabled}
            value={party[member]}
            onChange={(e) => change({ [member]: partyNumber(e.target.value) })}
          />
        ))}
      </div>
    </TitledCard>
  );
}
