import type { ComponentProps } from "react";
import { ChevronDown } from "lucide-react";
import { mergeClassNames } from "./class-names";
import { fieldBoxClasses } from "./input";

export interface SelectOption {
  value: string;
  label: string;
}

export type SelectFieldProps = Omit<ComponentProps<"select">, "children"> & {
  options: readonly SelectOption[];
};

// The caller's classes size the wrapper; everything else belongs to the list box.
export function SelectField({ options, className, ...props }: SelectFieldProps) {
  return (
    <div className={mergeClassNames("relative", className)}>
      <select className={mergeClassNames(fieldBoxClasses, "appearance-none pl-3 pr-8")} {...props}>
        {options.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
      <ChevronDown
        aria-hidden
        className="pointer-events-none absolute right-2.5 top-1/2 size-3.5 -translate-y-1/2 text-muted-foreground"
      />
    </div>
  );
}

/** `options`, plus an entry for `value` under `label` when none holds it, so a stored value shows. */
export function withCurrentOption(
  options: readonly SelectOption[],
  value: string,
  label: string,
): readonly SelectOption[] {
  return options.some((option) => option.value === value)
    ? options
    : [...options, { value, label }];
}
