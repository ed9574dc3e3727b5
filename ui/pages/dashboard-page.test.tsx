import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { stopPresence } from "../runner/presence-runner";
import { useProfileStore, useRunStateStore, useUiStore } from "../stores";
import { installFakeBridge, type FakeBridge } from "../test/fake-bridge";
import { DashboardPage, startTarget } from "./dashboard-page";
import { makeProfile, setUpPageTests, storeProfiles } from "./page-test-kit";

setUpPageTests();

let bridge: FakeBridge | null = null;
afterEach(async () => {
  await act(() => stopPresence());
  bridge?.uninstall();
  bridge = null;
  vi.useRealTimers();
});

const run = () => useRunStateStore.getState();
const button = (name: string | RegExp) => screen.getByRole("button", { name });
const buttons = () =>
  within(screen.getByText("RPC Status").closest(".glass") as HTMLElement)
    .getAllByRole("button")
    .map((b) => b.textContent);
const liveCard = () => screen.getByTestId("live-card");

describe("start target", () => {
  const older = "2026-01-01T00:00:00.000Z";
  const newer = "2026-02-01T00:00:00.000Z";
  it.each([
    [
      "the favourite added last, even when another favourite was edited later",
      [
        makeProfile("B", { favorite: true, updatedAt: older }),
        makeProfile("A", { favorite: true, updatedAt: newer }),
      ],
      "B",
    ],
    [
      "the profile added last without favourites, whatever was edited later",
      [
        makeProfile("Last added", { updatedAt: older }),
        makeProfile("Edited", { updatedAt: newer }),
      ],
      "Last added",
    ],
    [
      "a favourite over a later added profile",
      [makeProfile("Plain"), makeProfile("Star", { favorite: true })],
      "Star",
    ],
  ])("is %s", (_, profiles, name) => {
    expect(startTarget(profiles)?.name).toBe(name);
    storeProfiles(...profiles);
    render(<DashboardPage />);
    expect(button(`Start "${name}"`)).toBeEnabled();
  });

  it("is missing without profiles: the button is disabled and nothing is live", async () => {
    const user = userEvent.setup();
    render(<DashboardPage />);
    expect(button("No profiles yet")).toBeDisabled();
    expect(screen.getByText("Stopped")).toBeInTheDocument();
    expect(screen.getByText("Idle")).toBeInTheDocument();
    expect(within(liveCard()).getByText("Nothing live yet")).toBeInTheDocument();
    expect(
      screen.getByText(
        "Start a profile and your live presence appears here, exactly as Discord shows it.",
      ),
    ).toBeInTheDocument();
    await user.click(button("Choose a profile"));
    expect(useUiStore.getState().view).toBe("profiles");
  });
});

describe("cards per run state", () => {
  it("follows running, an automation switch, pause, error and stop", () => {
    const [live] = storeProfiles(makeProfile("Desk", { config: { details: "Working" } }));
    render(<DashboardPage />);

    act(() => run().setRunning(live.id, "4242", "process"));
    expect(screen.getByText("Running")).toBeInTheDocument();
    expect(buttons()).toEqual(["Pause", "Stop"]);
    expect(screen.getByText("Connected")).toBeInTheDocument();
    expect(screen.getByText("App 4242")).toBeInTheDocument();
    expect(screen.getByText("via process")).toBeInTheDocument();
    expect(within(liveCard()).getByText("Live now — Desk")).toBeInTheDocument();
    expect(within(liveCard()).getByText("broadcasting")).toBeInTheDocument();
    expect(within(liveCard()).getByTestId("presence-preview")).toHaveTextContent("Working");

    act(() => run().setRunning(live.id, "4242", "scheduler"));
    expect(screen.getByText("via scheduler")).toBeInTheDocument();
    act(() => run().setRunning(live.id, "4242", "manual"));
    expect(screen.queryByText(/^via /)).toBeNull();

    act(() => run().setPaused());
    expect(screen.getByText("Paused", { selector: "span" })).toBeInTheDocument();
    expect(buttons()).toEqual(["Resume", "Stop"]);
    expect(screen.getByText("Connected")).toBeInTheDocument();
    expect(within(liveCard()).getByText("Paused — Desk")).toBeInTheDocument();
    expect(within(liveCard()).getByText("paused")).toBeInTheDocument();

    act(() => run().setError("Discord IPC error: broken pipe"));
    expect(screen.getByText("Error")).toBeInTheDocument();
    expect(screen.getByText("Discord IPC error: broken pipe")).toBeInTheDocument();
    expect(buttons()).toEqual(['Start "Desk"']);
    expect(screen.getByText("Idle")).toBeInTheDocument();

    act(() => run().setStopped());
    expect(screen.getByText("Stopped")).toBeInTheDocument();
    expect(screen.getByText("Discord IPC error: broken pipe")).toBeInTheDocument();
    expect(buttons()).toEqual(['Start "Desk"']);
    expect(within(liveCard()).getByText("Nothing live yet")).toBeInTheDocument();
  });

  it("falls back to nothing live when the live profile is deleted while running", () => {
    const [live] = storeProfiles(makeProfile("Gone"), makeProfile("Stays"));
    useRunStateStore.getState().setRunning(live.id, "1");
    render(<DashboardPage />);
    act(() => useProfileStore.getState().remove(live.id));
    expect(within(liveCard()).getByText("Nothing live yet")).toBeInTheDocument();
    expect(
      within(liveCard()).getByRole("button", { name: "Choose a profile" }),
    ).toBeInTheDocument();
    expect(screen.getByText("Running")).toBeInTheDocument();
    expect(buttons()).toEqual(["Pause", "Stop"]);
  });

  it("freezes the preview's timer at the pause", async () => {
    vi.useFakeTimers();
    const [live] = storeProfiles(makeProfile("Timer"));
    const startedAt = Date.now() - 125_000;
    useRunStateStore.setState({
      runState: "paused",
      runningProfileId: live.id,
      connectedAppId: "1",
      startedAt,
      pausedAt: startedAt + 61_000,
    });
    render(<DashboardPage />);
    const preview = within(liveCard()).getByTestId("presence-preview");
    expect(preview).toHaveTextContent("1:01");
    await act(async () => vi.advanceTimersByTime(5_000));
    expect(preview).toHaveTextContent("1:01");
  });

  it("holds the preview's timer still from the moment a run fails, across a page change", async () => {
    vi.useFakeTimers();
    const [live] = storeProfiles(makeProfile("Timer"));
    act(() => run().setRunning(live.id, "1"));
    await act(async () => vi.advanceTimersByTime(42_000));
    act(() => run().setError("Discord IPC error: Broken pipe"));
    const first = render(<DashboardPage />);
    const timer = () => within(liveCard()).getByTestId("preview-timer");
    expect(timer()).toHaveTextContent("0:42");
    await act(async () => vi.advanceTimersByTime(5_000));
    expect(timer()).toHaveTextContent("0:42");
    first.unmount();
    render(<DashboardPage />);
    expect(timer()).toHaveTextContent("0:42");
  });
});

describe("runner operations", () => {
  it("starts the target, pauses, resumes and stops through the shell", async () => {
    const user = userEvent.setup();
    bridge = installFakeBridge();
    const [, target] = storeProfiles(
      makeProfile("Other"),
      makeProfile("Target", { favorite: true, config: { details: "Hi" } }),
    );
    render(<DashboardPage />);

    await user.click(button('Start "Target"'));
    const shell = bridge;
    await waitFor(() => expect(shell.discord.activity?.details).toBe("Hi"));
    expect(run()).toMatchObject({
      runState: "running",
      runningProfileId: target.id,
      automationSource: "manual",
    });

    await user.click(button("Pause"));
    await waitFor(() => expect(run().runState).toBe("paused"));
    expect(bridge.discord).toMatchObject({ activity: null, appId: expect.any(String) });

    await user.click(button("Resume"));
    await waitFor(() => expect(shell.discord.activity?.details).toBe("Hi"));
    expect(run().runState).toBe("running");

    await user.click(button("Stop"));
    await waitFor(() => expect(run().runState).toBe("stopped"));
    // The variables' look-ups go on beside the run; only Discord's commands are in order.
    const discord = bridge.commands().filter((name) => name.startsWith("discord_"));
    expect(discord.slice(-2)).toEqual(["discord_clear_activity", "discord_disconnect"]);
  });

  it("starts the start target after an error, not the profile that failed", async () => {
    const user = userEvent.setup();
    bridge = installFakeBridge();
    const [failed, target] = storeProfiles(
      makeProfile("Failed"),
      makeProfile("Target", { favorite: true }),
    );
    useRunStateStore.getState().setRunning(failed.id, "1");
    useRunStateStore.getState().setError("Discord IPC error: broken pipe");
    render(<DashboardPage />);
    await user.click(button('Start "Target"'));
    await waitFor(() =>
      expect(run()).toMatchObject({
        runState: "running",
        runningProfileId: target.id,
        error: null,
      }),
    );
    expect(screen.queryByText("Discord IPC error: broken pipe")).toBeNull();
  });

  it("shows the text of a failed start under the run state", async () => {
    const user = userEvent.setup();
    const text = "Could not reach Discord. Is the desktop app running? (gone)";
    bridge = installFakeBridge().reject("discord_connect", text);
    storeProfiles(makeProfile("Target"));
    render(<DashboardPage />);
    await user.click(button('Start "Target"'));
    expect(await screen.findByText("Error")).toBeInTheDocument();
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(buttons()).toEqual(['Start "Target"']);
  });
});
