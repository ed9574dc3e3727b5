import { act, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { previewClockMs, useClock } from "./use-clock";

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function Clock() {
  const now = useClock();
  return <span data-testid="now">{now}</span>;
}

it("ticks while the page is visible, stands while hidden and catches up when shown", async () => {
  vi.useFakeTimers({ now: 1_000_000 });
  let visibility: DocumentVisibilityState = "visible";
  vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
  render(<Clock />);
  const shown = () => Number(screen.getByTestId("now").textContent);
  await act(async () => vi.advanceTimersByTime(previewClockMs));
  expect(shown()).toBe(1_000_000 + previewClockMs);

  visibility = "hidden";
  await act(async () => vi.advanceTimersByTime(previewClockMs * 5));
  expect(shown()).toBe(1_000_000 + previewClockMs);

  visibility = "visible";
  await act(async () => document.dispatchEvent(new Event("visibilitychange")));
  expect(shown()).toBe(1_000_000 + previewClockMs * 6);
});
