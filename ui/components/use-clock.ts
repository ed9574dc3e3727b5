import { useEffect, useState } from "react";

export const previewClockMs = 1000;

// The card's "now": the frozen time when given, else the wall clock, ticking once a second.
export function useClock(frozenAt?: number | null): number {
  const [now, setNow] = useState(() => Date.now());
  const frozen = frozenAt !== undefined && frozenAt !== null;
  useEffect(() => {
    if (frozen) return;
    const timer = setInterval(() => setNow(Date.now()), previewClockMs);
    return () => clearInterval(timer);
  }, [frozen]);
  return frozen ? frozenAt : now;
}
