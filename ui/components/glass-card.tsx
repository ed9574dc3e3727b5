import type { ComponentProps, ReactNode } from "react";
import { mergeClassNames } from "./class-names";
import { ToggleSwitch } from "./toggle-switch";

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

/**
 * A card opened by its title, with an optional icon before it and, at the right, an optional
 * aside and an on/off switch named by the title.
 */
export function TitledCard({
  title,
  icon,
  aside,
  switchedOn,
  onSwitch,
  className,
  children,
}: {
  title: string;
  icon?: ReactNode;
  aside?: ReactNode;
  switchedOn?: boolean;
  onSwitch?: (on: boolean) => void;
  className?: string;
  children: ReactNode;
}) {
  return (
    <GlassCard className={className}>
      <CardHeader>
        {icon ? (
          <div className="flex items-center gap-2">
            {icon}
            <CardTitle>{title}</CardTitle>
          </div>
        ) : (
          <CardTitle>{title}</CardTitle>
        )}
        {aside}
        {onSwitch && (
          <ToggleSwitch
            aria-label={title}
            checked={switchedOn === true}
            onCheckedChange={onSwitch}
          />
        )}
      </CardHeader>
      {children}
    </GlassCard>
  );
}
