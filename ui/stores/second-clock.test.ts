import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanUpRun, freshRun, launchMoment } from "../test/runner-harness";
import { repeatEvery, type StopTimer } from "./second-clock";

const stops: StopTimer[] = [];
function every(periodMs: number, label: string, log: string[]): void {
  stops.push(repeatEvery(periodMs, (now) => log.push(`${label}@${now}`)));
}

afterEach(() => {
  for (const stop of stops.splice(0)) stop();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the second clock", () => {
  it("fires every task of a second together, on the wall clock's boundary", () => {
    vi.useFakeTimers({ now: 10_250 });
    const log: string[] = [];
    every(1000, "tick", log);
    vi.advanceTimersByTime(300);
    every(1000, "preview", log);
    every(5000, "refresh", log);

    vi.advanceTimersByTime(449);
    expect(log).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(log).toEqual(["tick@11000", "preview@11000"]);
    vi.advanceTimersByTime(4000);
    expect(log.slice(-3)).toEqual(["tick@15000", "preview@15000", "refresh@15000"]);
    expect(log).toHaveLength(11);
    // One timer serves them all.
    expect(vi.getTimerCount()).toBe(1);
  });

  it("stops its timer with the last task and counts each task's period from its start", () => {
    vi.useFakeTimers({ now: 0 });
    const log: string[] = [];
    const stopA = repeatEvery(1000, () => log.push("a"));
    vi.advanceTimersByTime(2000);
    every(3000, "b", log);
    stopA();
    expect(vi.getTimerCount()).toBe(1);
    vi.advanceTimersByTime(3000);
    expect(log).toEqual(["a", "a", "b@5000"]);
    stops.pop()!();
    expect(vi.getTimerCount()).toBe(0);
    // Stopping twice is harmless.
    stopA();
    expect(vi.getTimerCount()).toBe(0);
  });

  it.each([
    ["set back by 2.5 s", -2500, ["t@2500", "t@3000", "t@4000"]],
    ["set forward by a minute and a half second", 60_500, ["t@65500", "t@66000", "t@67000"]],
  ])("finds the boundaries again when the wall clock is %s", (_, jump, expected) => {
    vi.useFakeTimers({ now: 3000 });
    const log: string[] = [];
    every(1000, "t", log);
    vi.advanceTimersByTime(1000);
    log.length = 0;
    vi.setSystemTime(Date.now() + jump);
    // The timer armed before the jump fires as planned, off the boundary; the next is on one.
    for (const ms of [1000, 500, 1000]) vi.advanceTimersByTime(ms);
    expect(log).toEqual(expected);
  });

  it("runs the other tasks of a second when one throws", () => {
    vi.useFakeTimers({ now: 0 });
    const reported: (() => void)[] = [];
    vi.spyOn(globalThis, "queueMicrotask").mockImplementation((f) => void reported.push(f));
    const log: string[] = [];
    stops.push(
      repeatEvery(1000, () => {
        throw new Error("boom");
      }),
    );
    every(1000, "after", log);
    vi.advanceTimersByTime(1000);
    expect(log).toEqual(["after@1000"]);
    // The error is still reported, after the second's tasks.
    expect(reported).toHaveLength(1);
    expect(reported[0]).toThrow("boom");
  });
});

describe("the live run on the second clock", () => {
  it("ticks and refreshes the variables on the same timer, on the wall clock's seconds", async () => {
    const h = await freshRun();
    const profile = h.addProfile("A", (c) => (c.state = "CPU {cpu}"));
    await h.advance(300);
    await h.runner.startProfile(profile);
    expect(vi.getTimerCount()).toBe(1);
    const ticks: number[] = [];
    const stopWatching = repeatEvery(1000, (now) => ticks.push(now));
    h.fake.clearCalls();
    await h.advance(4700);
    // The fifth second since the refresh began: its cycle and the tick ran together.
    expect(ticks).toEqual([1, 2, 3, 4, 5].map((s) => launchMoment + s * 1000));
    expect(h.fake.commands().filter((c) => c === "get_system_stats")).toHaveLength(1);
    stopWatching();
    await h.runner.stopPresence();
    // The refresh keeps running for the program's lifetime, on the same timer.
    expect(vi.getTimerCount()).toBe(1);
    cleanUpRun();
  });
});
