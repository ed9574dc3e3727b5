import type { RunState } from "../stores";
import { mergeClassNames } from "./class-names";

// The run-state colours wherever a run state is shown, the same in both themes.
export const runStateDotClasses: Record<RunState, string> = {
  running: "bg-[#34d399] live-pulse",
  paused: "bg-[#fbbf24]",
  error: "bg-[#ef4444]",
  stopped: "bg-[#71717a]",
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
