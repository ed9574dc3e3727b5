import { buildSettings } from "../build-settings";
import { useRef } from "react";
import { AnimatePresence, motion } from "motion/react";
import { mergeClassNames } from "../components/class-names";
import { RunStateDot, runStateLabel } from "../components/run-state";
import { useRunStateStore, useUiStore } from "../stores";
import { LogoMark } from "./logo-mark";
import { navigationItems } from "./navigation";
import { ErrorBoundary, PageFailure } from "./page-error-boundary";
import { SaveNotice } from "./save-notice";
import { viewPages } from "./view-pages";

function Navigation() {
  const view = useUiStore((s) => s.view);
  const navigate = useUiStore((s) => s.navigate);
  return (
    <nav className="mt-6 flex flex-1 flex-col gap-1">
      {navigationItems.map(({ view: itemView, label, icon: Icon }) => {
        const active = itemView === view;
        return (
          <button
            key={itemView}
            type="button"
            aria-current={active ? "page" : undefined}
            onClick={() => navigate(itemView)}
            className={mergeClassNames(
              "relative flex items-center gap-3 rounded-lg px-3 py-2 text-left text-sm font-medium transition-colors",
              active
                ? "text-foreground"
                : "text-muted-foreground hover:bg-muted/50 hover:text-foreground",
            )}
          >
            {active && (
              <motion.span
                layoutId="nav-active-marker"
                data-testid="nav-active-marker"
                className="absolute inset-0 rounded-lg bg-accent/15 ring-1 ring-accent/30"
                transition={{ type: "spring", stiffness: 500, damping: 40 }}
              />
            )}
            <Icon className="relative size-4" />
            <span className="relative">{label}</span>
          </button>
        );
      })}
    </nav>
  );
}

function RunStateFooter() {
  const runState = useRunStateStore((s) => s.runState);
  return (
    <div className="mt-4 rounded-lg border border-border/60 bg-muted/30 px-3 py-2.5">
      <div className="flex items-center gap-2">
        <RunStateDot state={runState} />
        <span className="text-xs font-medium" data-testid="run-state">
          {runStateLabel(runState)}
        </span>
      </div>
    </div>
  );
}

export function AppShell() {
  const view = useUiStore((s) => s.view);
  const navigate = useUiStore((s) => s.navigate);
  const Page = viewPages[view];
  const main = useRef<HTMLElement>(null);
  const toTop = () => {
    if (main.current) main.current.scrollTop = 0;
  };
  return (
    <div className="relative flex h-full min-h-0">
      <aside className="glass flex w-56 shrink-0 flex-col border-0 border-r border-border/60 p-4">
        <div className="flex items-center gap-2.5 px-2 py-1">
          <LogoMark size={36} className="size-9" />
          <div className="leading-tight">
            <div className="text-sm font-bold">{buildSettings.productName}</div>
            <div className="text-[11px] text-muted-foreground">by the Orvi team</div>
          </div>
        </div>
        <Navigation />
        <RunStateFooter />
      </aside>
      <main ref={main} className="min-w-0 flex-1 overflow-y-auto">
        <SaveNotice />
        {/* Each page opens at its top, not where the previous one was scrolled to. */}
        <AnimatePresence mode="wait" initial={false} onExitComplete={toTop}>
          <motion.div
            key={view}
            data-view={view}
            className="mx-auto max-w-5xl p-8"
            initial={{ opacity: 0, y: 8 }}
            animate={{ opacity: 1, y: 0 }}
            exit={{ opacity: 0, y: -8 }}
            transition={{ duration: 0.18 }}
          >
            <ErrorBoundary
              fallback={(error, reset) => (
                <PageFailure
                  error={error}
                  onBack={() => {
                    navigate("dashboard");
                    reset();
                  }}
                />
              )}
            >
              <Page />
            </ErrorBoundary>
          </motion.div>
        </AnimatePresence>
      </main>
    </div>
  );
}
