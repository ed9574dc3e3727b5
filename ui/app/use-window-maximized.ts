import { useCallback, useState } from "react";
import { getCurrentWindowLazy } from "../bridge/services";
import { useShellSubscription } from "./use-shell-subscription";

// Follows the window's maximised state inside the shell, from the first query and then after
// every resize; stays false elsewhere. A failed query changes nothing.
export function useWindowMaximized(): boolean {
  const [maximized, setMaximized] = useState(false);
  const subscribe = useCallback(async (alive: () => boolean) => {
    const win = await getCurrentWindowLazy();
    const refresh = () =>
      win.isMaximized().then(
        (value) => alive() && setMaximized(value),
        () => {},
      );
    void refresh();
    return win.onResized(() => void refresh());
  }, []);
  useShellSubscription(subscribe);
  return maximized;
}
