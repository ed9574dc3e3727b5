import { shellEvents } from "./event-names";
import { invokeShell, listenShell, type UnlistenFn } from "./shell-bridge";

export interface ShellWindow {
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  /** A close request: the shell hides the window. */
  close(): Promise<void>;
  isMaximized(): Promise<boolean>;
  /** Native pop-ups (select lists, the file chooser) follow this theme. */
  setTheme(theme: "dark" | "light"): Promise<void>;
  /** Runs after every size change; resolves to the unsubscriber. */
  onResized(handler: (size: { width: number; height: number }) => void): Promise<UnlistenFn>;
}

const windowOperation = (operation: string) => () =>
  invokeShell<void>(`plugin:window|${operation}`);

export function getCurrentWindow(): ShellWindow {
  return {
    minimize: windowOperation("minimize"),
    toggleMaximize: windowOperation("toggle_maximize"),
    close: windowOperation("close"),
    isMaximized: () => invokeShell<boolean>("plugin:window|is_maximized"),
    setTheme: (theme) => invokeShell<void>("plugin:window|set_theme", { theme }),
    onResized: (handler) =>
      listenShell<{ width: number; height: number }>(shellEvents.windowResized, (e) =>
        handler(e.payload),
      ),
  };
}
