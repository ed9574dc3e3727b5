import { useEffect, useState } from "react";
import { repeatEvery, type StopTimer } from "../stores/second-clock";

export const previewClockMs = 1000;

const shown = () => document.visibilityState !== "hidden";

/**
 * Calls `show` with the time on every second of the shared clock while the page is shown,
 * and once when it is shown again; a hidden or minimised window redraws nothing.
 */
export function onShownSecond(show: (now: number) => void): StopTimer {
  const stopClock = repeatEvery(previewClockMs, (now) => shown() && show(now));
  const caughtUp = () => shown() && show(Date.now());
  document.addEventListener("visibilitychange", caughtUp);
  return () => {
    stopClock();
    document.removeEventListener("visibilitychange", caughtUp);
  };
}

// The card's "now": the frozen time when given, else the wall clock on the shared second.
export function useClock(frozenAt?: number | null): number {
  const [now, setNow] = useState(() => Date.now());
  const frozen = frozenAt !== undefined && frozenAt !== null;
  useEffect(() => (frozen ? undefined : onShownSecond(setNow)), [frozen]);
  return frozen ? frozenAt : now;
}
