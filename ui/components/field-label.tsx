import type { ComponentProps } from "react";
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
