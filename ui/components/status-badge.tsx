import { cva, type VariantProps } from "class-variance-authority";
import type { ComponentProps } from "react";
import { mergeClassNames } from "./class-names";

const badgeTable = cva(
  "inline-flex items-center gap-1 rounded-full px-2 py-0.5 text-[11px] font-semibold",
  {
    variants: {
      variant: {
        default: "bg-accent/15 text-accent-text",
        success: "bg-success-fill/15 text-success-text",
        warning: "bg-warning-fill/15 text-warning-text",
        danger: "bg-danger/15 text-danger-text",
        muted: "bg-muted text-muted-foreground",
      },
    },
    defaultVariants: { variant: "default" },
  },
);

export type BadgeVariant = NonNullable<VariantProps<typeof badgeTable>["variant"]>;

export function badgeVariants({
  variant,
  className,
}: { variant?: string; className?: string } = {}): string {
  return mergeClassNames(badgeTable({ variant: variant as BadgeVariant }), className);
}

export function StatusBadge({
  variant,
  className,
  ...props
}: ComponentProps<"span"> & { variant?: BadgeVariant }) {
  return <span className={badgeVariants({ variant, className })} {...props} />;
}
