import { useId, type ComponentProps, type ReactNode } from "react";
import { mergeClassNames } from "./class-names";

export function FieldLabel({ className, ...props }: ComponentProps<"label">) {
  return (
    <label
      className={mergeClassNames(
        "text-xs font-medium uppercase tracking-wide text-muted-foreground",
        className,
      )}
      {...props}
    />
  );
}

/** A label over the control it names; `children` builds the control for the label's id. */
export function LabelledField({
  label,
  className,
  labelClassName,
  children,
}: {
  label: ReactNode;
  className?: string;
  labelClassName?: string;
  children: (id: string) => ReactNode;
}) {
  const id = useId();
  return (
    <div className={className}>
      <FieldLabel htmlFor={id} className={labelClassName}>
        {label}
      </FieldLabel>
      {children(id)}
    </div>
  );
}
