import type { ReactNode } from "react";
import { ToggleSwitch } from "./toggle-switch";

export interface SettingRowProps {
  title: string;
  subtitle: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
}

/** Title over subtitle at the left and a control at the right; also used for rows with a list. */
export function SettingRowLayout({
  title,
  subtitle,
  children,
}: {
  title: string;
  subtitle: string;
  children: ReactNode;
}) {
  return (
    <div className="flex items-center justify-between gap-4 py-2.5">
      <div className="min-w-0">
        <div className="text-sm font-medium">{title}</div>
        <div className="text-xs text-muted-foreground">{subtitle}</div>
      </div>
      {children}
    </div>
  );
}

export function SettingRow({ title, subtitle, checked, onChange }: SettingRowProps) {
  return (
    <SettingRowLayout title={title} subtitle={subtitle}>
      <ToggleSwitch checked={checked} onCheckedChange={onChange} aria-label={title} />
    </SettingRowLayout>
  );
}
