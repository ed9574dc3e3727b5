import { invokeShell } from "./shell-bridge";

/** Restarts the program; the promise does not settle when the restart works. */
export function relaunch(): Promise<void> {
  return invokeShell<void>("plugin:process|restart");
}
