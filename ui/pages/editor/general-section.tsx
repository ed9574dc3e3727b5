import { TitledCard } from "../../components/glass-card";
import type { PresenceConfig } from "../../model";
import { Field } from "./field";

/** The profile's name and the presence's two text lines. */
export function GeneralSection({
  name,
  onRename,
  config,
  write,
}: {
  name: string;
  onRename: (name: string) => void;
  config: PresenceConfig;
  write: (member: "details" | "state", text: string) => void;
}) {
  return (
    <TitledCard title="General">
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
        <Field
          label="Profile name"
          placeholder="My presence"
          value={name}
          onChange={(e) => onRename(e.target.value)}
        />
        <Field
          label="Details (first line)"
          placeholder="Editing my custom status"
          value={config.details}
          onChange={(e) => write("details", e.target.value)}
        />
        <Field
          label="State (second line)"
          placeholder="{time} · {spotify.song}"
          value={config.state}
          onChange={(e) => write("state", e.target.value)}
        />
      </div>
    </TitledCard>
  );
}
