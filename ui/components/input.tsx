import type { ComponentProps } from "react";
import { mergeClassNames } from "./class-names";

// Shared with SelectField, which has the same box.
export const fieldBoxClasses =
  "h-9 w-full rounded-lg border border-input-border bg-input text-sm shadow-sm transition-colors focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring disabled:cursor-not-allowed disabled:opacity-50";

export function Input({ className, ...props }: ComponentProps<"input">) {
  return (
    <input
      className={mergeClassNames(
        "flex",
        fieldBoxClasses,
        "px-3 py-1 placeholder:text-placeholder",
        className,
      )}
      {...props}
    />
  );
}
