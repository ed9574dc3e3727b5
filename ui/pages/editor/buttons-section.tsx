import { TitledCard } from "../../components/glass-card";
import type { PresenceConfig } from "../../model";
import { Field, type MemberEditor } from "./field";

export const buttonLabelMaxLength = 32;

export function ButtonsSection({
  value: buttons,
  onChange,
}: MemberEditor<PresenceConfig["buttons"]>) {
  // A write always stores both buttons, blanks for the ones never filled in.
  const writeButton = (index: number, field: "label" | "url", text: string) =>
    onChange(
      [0, 1].map((i) => {
        const button = { label: buttons[i]?.label ?? "", url: buttons[i]?.url ?? "" };
        return i === index ? { ...button, [field]: text } : button;
      }),
    );
  return (
    <TitledCard title="Buttons">
      <div className="space-y-3">
        {[0, 1].map((index) => (
          <div key={index} className="grid grid-cols-1 gap-3 sm:grid-cols-2">
            <Field
              label={`Button ${index + 1} label`}
              placeholder={index === 0 ? "Visit my page" : "Optional"}
              maxLength={buttonLabelMaxLength}
              value={buttons[index]?.label ?? ""}
              onChange={(e) => writeButton(index, "label", e.target.value)}
            />
            <Field
              label={`Button ${index + 1} URL`}
              placeholder="https://…"
              value={buttons[index]?.url ?? ""}
              onChange={(e) => writeButton(index, "url", e.target.value)}
            />
          </div>
        ))}
      </div>
    </TitledCard>
  );
}
