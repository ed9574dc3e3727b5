import type { ComponentProps } from "react";
import { mergeClassNames } from "./class-names";

export function GlassCard({ className, ...props }: ComponentProps<"div">) {
  return (
    <div
      className={mergeClassNames("glass rounded-xl p-5 shadow-xl shadow-black/10", className)}
      {...props}
    />
  );
}

export function CardHeader({ className, ...props }: ComponentProps<"div">) {
  return (
    <div
      className={mergeClassNames("mb-4 flex items-center justify-between", className)}
      {...props}
    />
  );
}

export function CardTitle({ className, ...props }: ComponentProps<"h3">) {
  return <h3 className={mergeClassNames("text-sm font-semibold", className)} {...props} />;
}
