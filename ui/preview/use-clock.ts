import { useEffect, useState } from "react";

export const previewClockMs = 1000;

// The card's "now": the frozen time when given, else the wall clock, ticking once a second
// while the page is visible (a hidden window has no card to redraw) and caught up when shown.
export function useClock(frozenAt?: number | null): number {
  const [now, setNow] = useState(() => Date.now());
  const frozen = frozenAt !== undefined && frozenAt !== null;
  useEffect(() => {
    if (frozen) return;
    const tick = () => {
      if (document.visibilityState !== "hidden") setNow(Date.now());
    };
    const timer = setInterval(tick, previewClockMs);
    document.addEventListener("visibilitychange", tick);
    return () => {
      clearInterval(timer);
      document.removeEventListener("visibilitychange", tick);
    };
  }, [frozen]);
  return frozen ? frozenAt : now;
}
