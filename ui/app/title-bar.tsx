import { buildSettings } from "../build-settings";
import { Copy, Minus, Square, X } from "lucide-react";
import type { ReactNode } from "react";
import { isDesktopShell } from "../bridge/shell-bridge";
import { mergeClassNames } from "../components/class-names";
import { getCurrentWindowLazy } from "../bridge/services";
import type { ShellWindow } from "../bridge/window";
import { LogoMark } from "./logo-mark";

// Fire and forget: a refused or failed window operation changes nothing and reports nothing.
function windowAction(action: (win: ShellWindow) => Promise<unknown>) {
  return () => {
    if (!isDesktopShell()) return;
    getCurrentWindowLazy()
      .then((win) => action(win))
      .catch(() => {});
  };
}

function WindowButton({
  label,
  onClick,
  danger,
  children,
}: {
  label: string;
  onClick: () => void;
  danger?: boolean;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      onClick={onClick}
      className={mergeClassNames(
        "flex h-8 w-10 items-center justify-center rounded-md text-muted-foreground transition-colors duration-200",
        danger ? "hover:bg-danger/90 hover:text-white" : "hover:bg-white/10 hover:text-foreground",
      )}
    >
      {children}
    </button>
  );
}

export function TitleBar({ maximized }: { maximized: boolean }) {
  return (
    <div className="drag-region relative flex h-10 shrink-0 items-center justify-between border-b border-white/6 px-3">
      <div className="flex items-center gap-2">
        <LogoMark size={16} className="size-4 opacity-90" />
        <span className="text-[11px] font-medium tracking-wide text-muted-foreground">
          {buildSettings.productName}
        </span>
      </div>
      <div className="no-drag flex items-center gap-0.5">
        <WindowButton label="Minimize" onClick={windowAction((w) => w.minimize())}>
          <Minus className="size-3.5" />
        </WindowButton>
        <WindowButton
          label={maximized ? "Restore" : "Maximize"}
          onClick={windowAction((w) => w.toggleMaximize())}
        >
          {maximized ? <Copy className="size-3" /> : <Square className="size-[11px]" />}
        </WindowButton>
        <WindowButton label="Close" danger onClick={windowAction((w) => w.close())}>
          <X className="size-3.5" />
        </WindowButton>
      </div>
    </div>
  );
}
