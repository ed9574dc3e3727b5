import { useEffect } from "react";
import { isDesktopShell } from "../bridge/shell-bridge";

type Subscribe = (alive: () => boolean) => Promise<() => void>;

// Holds one shell subscription while the view is shown (inside the shell only). A
// subscription that resolves after the view went away is removed at once; failures are
// ignored. `subscribe` must be stable (module level or memoised).
export function useShellSubscription(subscribe: Subscribe, active = true): void {
  useEffect(() => {
    if (!active || !isDesktopShell()) return;
    let gone = false;
    let unlisten: (() => void) | null = null;
    subscribe(() => !gone)
      .then((remove) => {
        if (gone) remove();
        else unlisten = remove;
      })
      .catch(() => {});
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [subscribe, active]);
}
