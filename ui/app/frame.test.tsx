import { buildSettings } from "../build-settings";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installFakeBridge } from "../test/fake-bridge";
import { createProfile } from "../model";
import { useProfileStore, useRunStateStore, useUiStore } from "../stores";
import { TitleBar } from "./title-bar";
import { SwitchProfileDialog } from "./switch-profile-dialog";
import { dragRegionPressed } from "./window-dragging";

const startProfile = vi.hoisted(() => vi.fn());
vi.mock("../runner/presence-runner", () => ({ startProfile }));

afterEach(() => {
  cleanup();
  window.__ORVI__ = undefined;
});

describe("TitleBar", () => {
  it("outside the shell its buttons do nothing and nothing fails", async () => {
    const errors: unknown[] = [];
    const onError = (e: PromiseRejectionEvent) => errors.push(e.reason);
    window.addEventListener("unhandledrejection", onError);
    render(<TitleBar maximized={false} />);
    for (const name of ["Minimize", "Maximize", "Close"])
      await userEvent.click(screen.getByRole("button", { name }));
    await new Promise((r) => setTimeout(r, 0));
    window.removeEventListener("unhandledrejection", onError);
    expect(errors).toEqual([]);
  });

  it("inside the shell sends each window operation, with the middle label following the flag", async () => {
    const bridge = installFakeBridge();
    const { rerender } = render(<TitleBar maximized={false} />);
    await userEvent.click(screen.getByRole("button", { name: "Minimize" }));
    await userEvent.click(screen.getByRole("button", { name: "Maximize" }));
    rerender(<TitleBar maximized />);
    await userEvent.click(screen.getByRole("button", { name: "Restore" }));
    await userEvent.click(screen.getByRole("button", { name: "Close" }));
    await vi.waitFor(() =>
      expect(bridge.calls.map((c) => c.cmd)).toEqual([
        "plugin:window|minimize",
        "plugin:window|toggle_maximize",
        "plugin:window|toggle_maximize",
        "plugin:window|close",
      ]),
    );
  });

  it("a drag starts from the bar but not from its buttons or with another mouse button", () => {
    render(<TitleBar maximized={false} />);
    const press = (target: Element, button = 0) => {
      const event = new MouseEvent("mousedown", { button, bubbles: true });
      Object.defineProperty(event, "target", { value: target });
      return dragRegionPressed(event);
    };
    const title = screen.getByText(buildSettings.productName);
    const minimize = screen.getByRole("button", { name: "Minimize" });
    expect([
      press(title),
      press(title.closest(".drag-region")!),
      press(minimize),
      press(minimize.firstElementChild!),
      press(title, 2),
      press(document.body),
    ]).toEqual([true, true, false, false, false, false]);
  });
});

describe("SwitchProfileDialog", () => {
  beforeEach(() => {
    startProfile.mockClear();
    useUiStore.setState({ switcherOpen: true });
    useRunStateStore.setState({ runningProfileId: null, runState: "stopped" });
  });

  it("lists favourites first, then the latest changed, with raw details and the live mark", async () => {
    const make = (name: string, updatedAt: string, details = "", favorite = false) => ({
      ...createProfile(name),
      favorite,
      updatedAt,
      config: { ...createProfile().config, details, state: "always hidden" },
    });
    const old = make("Old", "2026-01-01T00:00:00.000Z", "Writing code · {time}");
    const fav = make("Fav", "2025-01-01T00:00:00.000Z", "", true);
    const recent = make("Recent", "2026-02-01T00:00:00.000Z", "Ranked");
    useProfileStore.setState({ profiles: [old, recent, fav] });
    useRunStateStore.setState({ runningProfileId: old.id, runState: "paused" });
    render(<SwitchProfileDialog />);

    const dialog = screen.getByRole("dialog", { name: "Switch profile" });
    const rows = within(dialog)
      .getAllByRole("button")
      .filter((b) => b.getAttribute("aria-label") !== "Close");
    expect(rows.map((r) => r.textContent)).toEqual([
      "FavEmpty presence",
      "RecentRanked",
      "OldWriting code · {time}live",
    ]);

    await userEvent.click(rows[1]);
    expect(startProfile).toHaveBeenCalledWith(recent, "manual");
    expect(useUiStore.getState().switcherOpen).toBe(false);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("with no profiles shows the empty text, and every dismissal closes it", async () => {
    useProfileStore.setState({ profiles: [] });
    render(<SwitchProfileDialog />);
    expect(screen.getByText("No profiles yet.")).toBeInTheDocument();
    await userEvent.keyboard("{Escape}");
    expect(useUiStore.getState().switcherOpen).toBe(false);
    act(() => useUiStore.getState().setSwitcherOpen(true));
    await userEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(useUiStore.getState().switcherOpen).toBe(false);
    expect(startProfile).not.toHaveBeenCalled();
  });
});
