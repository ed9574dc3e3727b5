import type { RunState } from "../stores";
import { mergeClassNames } from "./class-names";

// The run-state colours wherever a run state is shown, the same in both themes.
export const runStateDotClasses: Record<RunState, string> = {
  running: "bg-success live-pulse",
  paused: "bg-warning",
  error: "bg-danger",
  stopped: "bg-stopped",
};

/** "running" → "Running". */
export function runStateLabel(state: string): string {
  return state.charAt(0).toUpperCase() + state.slice(1);
}

export function RunStateDot({ state, className }: { state: RunState; className?: string }) {
  return (
    <span
      data-run-state={state}
      className={mergeClassNames(
        "inline-block size-2 shrink-0 rounded-full",
        runStateDotClasses[state],
        className,
      )}
    />
  );
}
