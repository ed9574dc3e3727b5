import { buildSettings } from "../build-settings";
import { AnimatePresence, motion } from "motion/react";
import { useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { shellEvents } from "../bridge/event-names";
import { getCurrentWindowLazy, loadEventsService } from "../bridge/services";
import { isDesktopShell } from "../bridge/shell-bridge";
import { runStartup } from "../runner/presence-runner";
import { useSettingsStore, useUiStore } from "../stores";
import { AppShell } from "./app-shell";
import { LogoMark } from "./logo-mark";
import { ErrorBoundary } from "./page-error-boundary";
import { SwitchProfileDialog } from "./switch-profile-dialog";
import { TitleBar } from "./title-bar";
import { useShellSubscription } from "./use-shell-subscription";
import { useWindowMaximized } from "./use-window-maximized";
import { installFieldHistory } from "./field-history";
import { installWindowDragging } from "./window-dragging";

const fadeCurve = [0.25, 0.1, 0.35, 1] as const;
let startupRan = false;

function BootSplash() {
  return (
    <motion.div
      key="boot"
      data-testid="boot-splash"
      className="flex h-full items-center justify-center"
      exit={{ opacity: 0, transition: { duration: 0.3, ease: fadeCurve } }}
    >
      <motion.div
        className="flex flex-col items-center"
        initial={{ opacity: 0, scale: 0.94 }}
        animate={{ opacity: 1, scale: 1 }}
        transition={{ duration: 0.4, ease: [0.22, 1, 0.36, 1] }}
      >
        <LogoMark size={64} className="size-16" />
        <p className="mt-3 text-sm text-muted-foreground">{buildSettings.productName}</p>
      </motion.div>
    </motion.div>
  );
}

// Opens the switch dialog when the tray asks; the payload is ignored.
const listenTraySwitch = async () =>
  (await loadEventsService()).listen(shellEvents.traySwitchProfile, () =>
    useUiStore.getState().setSwitcherOpen(true),
  );

export function AppRoot() {
  const [phase, setPhase] = useState<"booting" | "ready">("booting");
  const maximized = useWindowMaximized();
  const ready = phase === "ready";

  useEffect(() => setPhase("ready"), []);
  useEffect(() => {
    if (!ready || startupRan) return;
    startupRan = true;
    void runStartup();
  }, [ready]);
  useShellSubscription(listenTraySwitch, ready);
  // The shell's own widgets take the page's theme (any theme but light is drawn dark).
  const theme = useSettingsStore((s) => (s.settings.theme === "light" ? "light" : "dark"));
  useEffect(() => {
    if (isDesktopShell())
      void getCurrentWindowLazy()
        .then((win) => win.setTheme(theme))
        .catch(() => undefined);
  }, [theme]);

  return (
    <div className="app-surface flex flex-col" data-maximized={maximized ? "true" : "false"}>
      <div className="app-aurora" />
      <TitleBar maximized={maximized} />
      <div className="relative min-h-0 flex-1">
        <AnimatePresence mode="wait">
          {ready ? (
            <motion.div
              key="app"
              data-testid="app-ready"
              className="h-full"
              initial={{ opacity: 0 }}
              animate={{ opacity: 1 }}
              transition={{ duration: 0.3, ease: fadeCurve }}
            >
              <AppShell />
              {/* The dialog draws even while closed; its failure must not take the frame along. */}
              <ErrorBoundary fallback={() => null}>
                <SwitchProfileDialog />
              </ErrorBoundary>
            </motion.div>
          ) : (
            <BootSplash />
          )}
        </AnimatePresence>
      </div>
    </div>
  );
}

export function mountApp(): void {
  const root = document.getElementById("root");
  if (!root) return;
  installWindowDragging();
  installFieldHistory();
  createRoot(root).render(<AppRoot />);
}
