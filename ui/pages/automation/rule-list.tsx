import {
  memo,
  useCallback,
  useMemo,
  useState,
  type ComponentProps,
  type ComponentType,
  type ReactElement,
  type ReactNode,
} from "react";
import { flushSync } from "react-dom";
import { AnimatePresence, motion } from "motion/react";
import { DeleteButton } from "../../components/delete-button";
import { LabelledField } from "../../components/field-label";
import { TitledCard } from "../../components/glass-card";
import { SelectField, withCurrentOption, type SelectOption } from "../../components/select-field";
import { ToggleSwitch } from "../../components/toggle-switch";
import { useArrivals, useWindowedRows } from "../../components/windowed-list";
import type { AutomationSettings } from "../../model";
import { useSettingsStore } from "../../stores";

interface Rule {
  id: string;
  enabled: boolean;
}

/** Replaces the stored rows with what `change` makes of the current ones. */
export type UpdateRows<T> = (change: (rows: readonly T[]) => T[]) => void;

/** Writes one of the automation's lists through what `change` makes of its stored rows. */
export function useAutomationRows<K extends "schedule" | "processRules">(
  member: K,
): UpdateRows<AutomationSettings[K][number]> {
  const updateAutomation = useSettingsStore((s) => s.updateAutomation);
  return useCallback(
    (change) =>
      updateAutomation({
        [member]: change(useSettingsStore.getState().settings.automation[member]),
      }),
    [updateAutomation, member],
  );
}

/** A rule's own fields; `change` writes a patch of that rule alone. */
export type RuleFields<T, C> = ComponentType<{
  row: T;
  change: (patch: Partial<T>) => void;
  context: C;
}>;

interface RuleRowProps<T, C> {
  row: T;
  update: UpdateRows<T>;
  enabledLabel: string;
  Fields: RuleFields<T, C>;
  context: C;
}

// Memoised with stable callbacks: a key typed into one rule renders that rule alone.
const RuleRow = memo(function RuleRow<T extends Rule, C>({
  row,
  update,
  enabledLabel,
  Fields,
  context,
}: RuleRowProps<T, C>) {
  const id = row.id;
  const change = useCallback(
    (patch: Partial<T>) =>
      // The other rows and the order stay as they are.
      update((rows) => rows.map((r) => (r.id === id ? { ...r, ...patch } : r))),
    [update, id],
  );
  return (
    <>
      <Fields row={row} change={change} context={context} />
      <div className="flex h-9 items-center gap-1">
        <ToggleSwitch
          aria-label={enabledLabel}
          checked={row.enabled}
          onCheckedChange={(enabled) => change({ enabled } as Partial<T>)}
        />
        <DeleteButton
          label="Delete rule"
          onClick={() => update((rows) => rows.filter((r) => r.id !== id))}
        />
      </div>
    </>
  );
}) as <T extends Rule, C>(props: RuleRowProps<T, C>) => ReactElement;

const rowGap = 12;
const rowMotion = (id: string) => ({
  hidden: { opacity: 0, y: -4 },
  shown: { opacity: 1, y: 0 },
  // Only a deleted rule fades out; one scrolled away goes at once.
  gone: (present: ReadonlySet<string>) =>
    present.has(id) ? { opacity: 0, transition: { duration: 0 } } : { opacity: 0 },
});

/**
 * A card of rules under a master switch: each rule's fields, then its own switch and its delete
 * button, in rows that fade in and out, only those on the screen rendered; `children` follow
 * the rows.
 */
export function RuleListCard<T extends Rule, C>({
  icon,
  title,
  switchedOn,
  onSwitch,
  rows,
  update,
  enabledLabel,
  Fields,
  context,
  children,
}: {
  icon: ReactNode;
  title: string;
  switchedOn: boolean;
  onSwitch: (on: boolean) => void;
  rows: readonly T[];
  update: UpdateRows<T>;
  enabledLabel: string;
  Fields: RuleFields<T, C>;
  context: C;
  children: ReactNode;
}) {
  const window = useWindowedRows({ count: rows.length, estimateSize: 84, gap: rowGap });
  const ids = useMemo(() => rows.map((row) => row.id), [rows]);
  const { arrived, present } = useArrivals(ids);
  return (
    <TitledCard icon={icon} title={title} switchedOn={switchedOn} onSwitch={onSwitch}>
      <div className="space-y-3">
        {rows.length > 0 && (
          <div {...window.listProps}>
            <AnimatePresence initial={false} custom={present}>
              {window.rows.map((item) => {
                const row = rows[item.index];
                return (
                  <motion.div
                    key={row.id}
                    layout="position"
                    data-row={item.index}
                    data-index={item.index}
                    ref={window.measure}
                    style={{ position: "absolute", top: window.offset(item.start), width: "100%" }}
                    variants={rowMotion(row.id)}
                    initial={arrived(row.id) ? "hidden" : false}
                    animate="shown"
                    exit="gone"
                    transition={{ duration: 0.18 }}
                    className="flex flex-wrap items-end gap-3 rounded-lg border border-border/60 bg-muted/20 p-3"
                  >
                    <RuleRow
                      row={row}
                      update={update}
                      enabledLabel={enabledLabel}
                      Fields={Fields}
                      context={context}
                    />
                  </motion.div>
                );
              })}
            </AnimatePresence>
          </div>
        )}
        {children}
      </div>
    </TitledCard>
  );
}

/** A rule's field: its label above the control. */
export function RuleField(props: Omit<ComponentProps<typeof LabelledField>, "labelClassName">) {
  return <LabelledField labelClassName="mb-1.5 block" {...props} />;
}

const deletedProfile = "(deleted profile)";

// A stored id that names no profile stays selected as an unnamed entry until the user picks one.
// The list stays native; it holds only its current entry until it is pressed or focused, so
// hundreds of rules do not each carry an entry per profile.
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
  const [filled, setFilled] = useState(false);
  const options = filled
    ? withCurrentOption(choices, value, deletedProfile)
    : [choices.find((choice) => choice.value === value) ?? { value, label: deletedProfile }];
  return (
    <RuleField label={label} className="min-w-40 flex-1">
      {(id) => (
        <SelectField
          id={id}
          options={options}
          value={value}
          // Filled before the press's default action opens the list.
          onMouseDown={() => filled || flushSync(() => setFilled(true))}
          onFocus={() => setFilled(true)}
          onChange={(e) => onChange(e.target.value)}
        />
      )}
    </RuleField>
  );
}
