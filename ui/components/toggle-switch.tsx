import type { ComponentProps } from "react";
import * as Switch from "@radix-ui/react-switch";
import { mergeClassNames } from "./class-names";

export type ToggleSwitchProps = Omit<ComponentProps<typeof Switch.Root>, "checked" | "children"> & {
  checked: boolean;
};

// Controlled only: the switch shows `checked` and reports the flip; the caller owns the state.
export function ToggleSwitch({ className, ...props }: ToggleSwitchProps) {
  return (
    <Switch.Root
      className={mergeClassNames(
        "no-drag inline-flex h-5 w-9 shrink-0 cursor-pointer items-center rounded-full border-2 border-transparent transition-colors duration-150 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring disabled:cursor-not-allowed disabled:opacity-50 data-[state=checked]:bg-accent data-[state=unchecked]:bg-muted light:data-[state=unchecked]:bg-muted-foreground/80",
        className,
      )}
      {...props}
    >
      <Switch.Thumb className="pointer-events-none block size-4 rounded-full bg-white shadow-lg transition-transform duration-150 data-[state=checked]:translate-x-4 data-[state=unchecked]:translate-x-0" />
    </Switch.Root>
  );
}
