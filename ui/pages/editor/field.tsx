import type { ComponentProps } from "react";
import { LabelledField } from "../../components/field-label";
import { Input } from "../../components/input";

/** One part of the presence that a section edits, handed back whole on every change. */
export interface MemberEditor<T> {
  value: T;
  onChange: (value: T) => void;
}

export function Field({ label, ...input }: { label: string } & ComponentProps<"input">) {
  return (
    <LabelledField label={label} className="space-y-1.5">
      {(id) => <Input id={id} {...input} />}
    </LabelledField>
  );
}
