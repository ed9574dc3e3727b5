import { cva, type VariantProps } from "class-variance-authority";
import type { ComponentProps } from "react";
import { mergeClassNames } from "./class-names";

const buttonTable = cva(
  "btn-glass no-drag inline-flex items-center justify-center gap-2 whitespace-nowrap rounded-lg border text-sm font-medium disabled:pointer-events-none",
  {
    variants: {
      variant: {
        default:
          "border-white/15 bg-accent/85 text-accent-foreground shadow-lg shadow-accent/25 hover:bg-accent/(--accent-hover)",
        // White tints vanish on the light palette's white cards: there the same tints are dark.
        secondary:
          "border-white/10 bg-white/6 text-foreground hover:bg-white/10 light:border-foreground/55 light:bg-foreground/6 light:hover:bg-foreground/10",
        outline:
          "border-white/12 bg-white/2 hover:bg-white/7 light:border-foreground/55 light:bg-foreground/2 light:hover:bg-foreground/7",
        ghost: "border-transparent hover:bg-white/7 light:hover:bg-foreground/7",
        destructive: "border-white/15 bg-destructive/85 text-white hover:bg-destructive",
      },
      size: {
        default: "h-9 px-4 text-sm",
        sm: "h-8 px-3 text-xs",
        lg: "h-11 px-6 text-sm",
        icon: "h-9 w-9 text-sm",
      },
    },
    defaultVariants: { variant: "default", size: "default" },
  },
);

export type ButtonVariant = NonNullable<VariantProps<typeof buttonTable>["variant"]>;
export type ButtonSize = NonNullable<VariantProps<typeof buttonTable>["size"]>;

// A name outside the tables adds nothing for its axis: the button keeps only the common look.
// The caller's classes are merged last.
export function buttonVariants({
  variant,
  size,
  className,
}: { variant?: string; size?: string; className?: string } = {}): string {
  return mergeClassNames(
    buttonTable({ variant: variant as ButtonVariant, size: size as ButtonSize }),
    className,
  );
}

export type ButtonProps = ComponentProps<"button"> & {
  variant?: ButtonVariant;
  size?: ButtonSize;
};

export function Button({ variant, size, className, type = "button", ...props }: ButtonProps) {
  return <button type={type} className={buttonVariants({ variant, size, className })} {...props} />;
}
