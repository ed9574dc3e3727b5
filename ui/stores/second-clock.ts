/** A repeating task on the second clock, held as the call that stops it. */
export type StopTimer = () => void;

interface Task {
  /** Runs at every `every`-th second boundary after it joined. */
  every: number;
  seconds: number;
  run: (now: number) => void;
}

// Everything that changes once a second (the runner's tick, the preview's clock, the variable
// refresh on its five-second beat) rides one timer that fires on the wall clock's second
// boundaries, so a second's changes land in one task and the page paints once for them all.
// Tasks run in the order they joined; the timer runs only while a task is registered.
const tasks = new Set<Task>();
let armed: { target: number; cancel: () => void } | undefined;

const secondMs = 1000;
const nextBoundary = (now: number) => Math.floor(now / secondMs) * secondMs + secondMs;

function arm(target: number, now: number): void {
  // Cancelled with the clearTimeout of the timers that armed it (tests swap the timers).
  const cancelTimer = globalThis.clearTimeout;
  const handle = globalThis.setTimeout(fire, target - now);
  armed = { target, cancel: () => cancelTimer(handle) };
}

function fire(): void {
  const now = Date.now();
  const previous = armed?.target ?? now;
  // A timer that fired a little early still counts for its boundary; one that fired late, or
  // a wall clock set back or forward, goes on from the next boundary after now.
  let target = previous + secondMs;
  if (now >= target || now < previous - secondMs) target = nextBoundary(now);
  arm(target, now);
  for (const task of [...tasks]) {
    if (!tasks.has(task) || ++task.seconds % task.every !== 0) continue;
    try {
      task.run(now);
    } catch (error) {
      // One failing task must not keep the others of its second from running.
      queueMicrotask(() => {
        throw error;
      });
    }
  }
}

/**
 * Runs `run` on every `periodMs / 1000`-th second boundary of the wall clock from now on
 * (at least every second), until the returned call stops it.
 */
export function repeatEvery(periodMs: number, run: (now: number) => void): StopTimer {
  const task: Task = { every: Math.max(1, Math.round(periodMs / secondMs)), seconds: 0, run };
  tasks.add(task);
  if (!armed) {
    const now = Date.now();
    arm(nextBoundary(now), now);
  }
  return () => {
    if (!tasks.delete(task) || tasks.size > 0) return;
    armed?.cancel();
    armed = undefined;
  };
}
