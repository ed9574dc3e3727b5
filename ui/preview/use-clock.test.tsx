import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { repeatEvery } from "../stores/second-clock";
import { previewClockMs, useClock } from "./use-clock";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function Clock({ id, onRender }: { id: string; onRender?: () => void }) {
  const now = useClock();
  onRender?.();
  return <span data-testid={id}>{now}</span>;
}

function fakeVisibility() {
  let visibility: DocumentVisibilityState = "visible";
  vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
  return (to: DocumentVisibilityState) => {
    visibility = to;
    document.dispatchEvent(new Event("visibilitychange"));
  };
}

it("ticks while the page is visible, renders nothing while hidden and catches up when shown", async () => {
  vi.useFakeTimers({ now: 1_000_000 });
  const show = fakeVisibility();
  const onRender = vi.fn();
  render(<Clock id="now" onRender={onRender} />);
  const shown = () => Number(screen.getByTestId("now").textContent);
  await act(async () => vi.advanceTimersByTime(previewClockMs));
  expect(shown()).toBe(1_000_000 + previewClockMs);

  await act(async () => show("hidden"));
  const rendersWhileShown = onRender.mock.calls.length;
  await act(async () => vi.advanceTimersByTime(previewClockMs * 5));
  expect(onRender).toHaveBeenCalledTimes(rendersWhileShown);
  expect(shown()).toBe(1_000_000 + previewClockMs);

  await act(async () => show("visible"));
  expect(shown()).toBe(1_000_000 + previewClockMs * 6);
});

it("moves every card and the other second tasks on one timer, on the wall clock's second", async () => {
  vi.useFakeTimers({ now: 1_000_400 });
  fakeVisibility();
  const tasks: number[] = [];
  const stopTask = repeatEvery(1000, (now) => tasks.push(now));
  render(
    <>
      <Clock id="a" />
      <Clock id="b" />
    </>,
  );
  expect(vi.getTimerCount()).toBe(1);
  await act(async () => vi.advanceTimersByTime(600));
  expect([screen.getByTestId("a").textContent, screen.getByTestId("b").textContent]).toEqual([
    "1001000",
    "1001000",
  ]);
  expect(tasks).toEqual([1_001_000]);
  stopTask();
});
