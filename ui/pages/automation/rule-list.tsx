import type { ComponentProps, ReactNode } from "react";
import { AnimatePresence, motion } from "motion/react";
import { DeleteButton } from "../../components/delete-button";
import { LabelledField } from "../../components/field-label";
import { TitledCard } from "../../components/glass-card";
import { SelectField, withCurrentOption, type SelectOption } from "../../components/select-field";
import { ToggleSwitch } from "../../components/toggle-switch";

interface Rule {
  id: string;
  enabled: boolean;
}

/**
 * A card of rules under a master switch: each rule's fields, then its own switch and its delete
 * button, in rows that fade in and out; `children` follow the rows.
 */
export function RuleListCard<T extends Rule>({
  icon,
  title,
  switchedOn,
  onSwitch,
  rows,
  onRowsChange,
  enabledLabel,
  fields,
  children,
}: {
  icon: ReactNode;
  title: string;
  switchedOn: boolean;
  onSwitch: (on: boolean) => void;
  rows: readonly T[];
  onRowsChange: (rows: T[]) => void;
  enabledLabel: string;
  fields: (row: T, change: (patch: Partial<T>) => void) => ReactNode;
  children: ReactNode;
}) {
  // The other rows and the order stay as they are.
  const change = (id: string, patch: Partial<T>) =>
    onRowsChange(rows.map((row) => (row.id === id ? { ...row, ...patch } : row)));
  return (
    <TitledCard icon={icon} title={title} switchedOn={switchedOn} onSwitch={onSwitch}>
      <div className="space-y-3">
        <AnimatePresence initial={false}>
          {rows.map((row) => (
            <motion.div
              key={row.id}
              layout
              initial={{ opacity: 0, y: -4 }}
              animate={{ opacity: 1, y: 0 }}
              exit={{ opacity: 0 }}
              transition={{ duration: 0.18 }}
              className="flex flex-wrap items-end gap-3 rounded-lg border border-border/60 bg-muted/20 p-3"
            >
              {fields(row, (patch) => change(row.id, patch))}
              <div className="flex h-9 items-center gap-1">
                <ToggleSwitch
                  aria-label={enabledLabel}
                  checked={row.enabled}
                  onCheckedChange={(enabled) => change(row.id, { enabled } as Partial<T>)}
                />
                <DeleteButton
                  label="Delete rule"
                  onClick={() => onRowsChange(rows.filter((r) => r.id !== row.id))}
                />
              </div>
            </motion.div>
          ))}
        </AnimatePresence>
        {children}
      </div>
    </TitledCard>
  );
}

/** A rule's field: its label above the control. */
export function RuleField(props: Omit<ComponentProps<typeof LabelledField>, "labelClassName">) {
  return <LabelledField labelClassName="mb-1.5 block" {...props} />;
}

// A stored id that names no profile stays selected as an unnamed entry until the user picks one.
export function ProfileField({
  label,
  choices,
  value,
  onChange,
}: {
  label: string;
  choices: readonly SelectOption[];
  value: string;
  onChange: (profileId: string) => void;
}) {
  return (
    <RuleField label={label} className="min-w-40 flex-1">
      {(id) => (
        <SelectField
          id={id}
          options={withCurrentOption(choices, value, "(deleted profile)")}
          value={value}
          onChange={(e) => onChange(e.target.value)}
        />
      )}
    </RuleField>
  );
}
