// Puts the live runner back to a program start between test cases that share one module
// instance: no ticker, nothing remembered, run state stopped.
import { stopTicker } from "../runner/presence-runner";
import { runnerVariables } from "../runner/runner-state";
import { useRunStateStore } from "../stores/run-state-store";

export function resetRunner(): void {
  stopTicker();
  runnerVariables.generation++;
  runnerVariables.lastAutomationCheckAt = 0;
  runnerVariables.automationProcessList = [];
  runnerVariables.rotationEpoch = 0;
  useRunStateStore.setState(useRunStateStore.getInitialState(), true);
}
