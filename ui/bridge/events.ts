import type { ShellEventName } from "./event-names";
import { listenShell, type ShellEvent, type UnlistenFn } from "./shell-bridge";

/** Subscribes to a native event (the tray's, for instance); resolves to the unsubscriber. */
export function listen<P = unknown>(
  event: ShellEventName,
  handler: (e: ShellEvent<P>) => void,
): Promise<UnlistenFn> {
  return listenShell(event, handler);
}
