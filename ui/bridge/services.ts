import { isDesktopShell } from "./shell-bridge";
import type { ShellWindow } from "./window";

/**
 * Each shell service's script is a chunk of its own, loaded on first use and then reused; a
 * failed load rejects the operation that needed it and is tried again at the next use.
 */
function lazyModule<M>(load: () => Promise<M>): () => Promise<M> {
  let pending: Promise<M> | undefined;
  return () => {
    pending ??= load().catch((error: unknown) => {
      pending = undefined;
      throw error;
    });
    return pending;
  };
}

export const loadWindowService = lazyModule(() => import("./window"));
export const loadEventsService = lazyModule(() => import("./events"));
export const loadUpdaterService = lazyModule(() => import("./updater"));
export const loadProcessService = lazyModule(() => import("./process"));
export const loadNotificationService = lazyModule(() => import("./notification"));
export const loadAutostartService = lazyModule(() => import("./autostart"));
export const loadHttpService = lazyModule(() => import("./http"));

/** The current window's interface, its script loaded on first use. */
export async function getCurrentWindowLazy(): Promise<ShellWindow> {
  return (await loadWindowService()).getCurrentWindow();
}

/** The shell's HTTP service inside the shell, the page's own fetch outside it. */
export async function shellFetch(
  input: string | URL | Request,
  init?: RequestInit,
): Promise<Response> {
  if (!isDesktopShell()) return fetch(input, init);
  return (await loadHttpService()).fetch(input, init);
}
