import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { installFakeBridge } from "../test/fake-bridge";
import { useUiStore } from "../stores";
import { AppRoot } from "./app-root";

MotionGlobalConfig.skipAnimations = true;

const runner = vi.hoisted(() => ({ runStartup: vi.fn(async () => {}), startProfile: vi.fn() }));
vi.mock("../runner/presence-runner", () => runner);
vi.mock("./view-pages", () => ({
  viewPages: new Proxy({}, { get: (_, view) => () => <h1>{String(view)}</h1> }),
}));

afterEach(() => {
  cleanup();
  window.__ORVI__ = undefined;
  useUiStore.setState({ switcherOpen: false, view: "dashboard" });
});

describe("AppRoot", () => {
  it("becomes ready, starts the run-time services once per program run and follows the tray inside the shell", async () => {
    const bridge = installFakeBridge().answer("plugin:window|is_maximized", true);
    const first = render(<AppRoot />);
    await screen.findByTestId("app-ready");
    expect(runner.runStartup).toHaveBeenCalledTimes(1);
    await vi.waitFor(() => expect(bridge.listenerCount("tray:switch-profile")).toBe(1));
    await vi.waitFor(() =>
      expect(document.querySelector(".app-surface")).toHaveAttribute("data-maximized", "true"),
    );

    act(() => bridge.emit("tray:switch-profile", { ignored: true }));
    expect(useUiStore.getState().switcherOpen).toBe(true);
    expect(await screen.findByRole("dialog", { name: "Switch profile" })).toBeInTheDocument();

    first.unmount();
    expect(bridge.listenerCount("tray:switch-profile")).toBe(0);
    expect(bridge.listenerCount("window:resized")).toBe(0);
    render(<AppRoot />);
    await screen.findByTestId("app-ready");
    expect(runner.runStartup).toHaveBeenCalledTimes(1);
  });

  it("a subscription that lands after the root went away is removed at once", async () => {
    const bridge = installFakeBridge();
    const listen = vi.spyOn(bridge, "listen");
    const { unmount } = render(<AppRoot />);
    unmount();
    expect(listen).not.toHaveBeenCalled();
    // Each listener is there from the moment its subscription reaches the bridge: only then
    // does a count of none show that it was taken back.
    await vi.waitFor(() =>
      expect(listen.mock.calls.map(([event]) => event).sort()).toEqual([
        "tray:switch-profile",
        "window:resized",
      ]),
    );
    await vi.waitFor(() => {
      expect(bridge.listenerCount("tray:switch-profile")).toBe(0);
      expect(bridge.listenerCount("window:resized")).toBe(0);
    });
  });
});
