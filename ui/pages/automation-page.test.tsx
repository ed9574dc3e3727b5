import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { AutomationSettings } from "../model";
import { useProfileStore, useSettingsStore } from "../stores";
import { installFakeBridge, type FakeBridge } from "../test/fake-bridge";
import { sharedProcessList } from "../runner/process-list";
import { AutomationPage } from "./automation-page";
import { automationPagePollMs } from "./automation/process-rules";
import { makeProfile, setUpPageTests, storeProfiles } from "./page-test-kit";

setUpPageTests();

let bridge: FakeBridge | null = null;
afterEach(() => {
  bridge?.uninstall();
  bridge = null;
  vi.useRealTimers();
});

const automation = () => useSettingsStore.getState().settings.automation;
const setAutomation = (patch: Partial<AutomationSettings>) =>
  useSettingsStore.getState().updateAutomation(patch);
const block = {
  id: "b1",
  profileId: "gone",
  start: "22:00",
  end: "06:00",
  label: "Sleeping",
  enabled: true,
};
const rule = (id: string, processName: string) => ({
  id,
  processName,
  profileId: "p",
  enabled: true,
});

describe("AutomationPage without profiles", () => {
  it("disables adding but keeps existing rows editable and deletable", async () => {
    const user = userEvent.setup();
    setAutomation({ schedule: [block], processRules: [rule("r1", "code.exe")] });
    render(<AutomationPage />);

    expect(screen.getByRole("button", { name: "Add time block" })).toBeDisabled();
    for (const chip of screen.getAllByRole("button", { name: /^\+ / })) expect(chip).toBeDisabled();
    expect(screen.getByText("Create a profile first.")).toBeInTheDocument();

    await user.type(screen.getByPlaceholderText("Working"), "!");
    expect(automation().schedule[0].label).toBe("Sleeping!");
    await user.click(screen.getByRole("switch", { name: "Block enabled" }));
    expect(automation().schedule[0].enabled).toBe(false);
    await user.click(screen.getAllByRole("button", { name: "Delete rule" })[1]);
    expect(automation().processRules).toEqual([]);
    expect(automation().schedule).toHaveLength(1);
  });
});

describe("AutomationPage with profiles", () => {
  it("adds a 08:00–17:00 block naming the profile added last, and two rules per two chip clicks", async () => {
    const user = userEvent.setup();
    // The second stored profile is the favourite, so a sorted order would pick it instead.
    const [newest] = storeProfiles(
      makeProfile("Newest"),
      makeProfile("Starred", { favorite: true }),
    );
    render(<AutomationPage />);

    expect(
      screen.getByText("Blocks can wrap midnight (e.g. 23:00 → 08:00 for Sleeping)."),
    ).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Add time block" }));
    expect(automation().schedule).toEqual([
      {
        id: expect.any(String),
        profileId: newest.id,
        start: "08:00",
        end: "17:00",
        label: "",
        enabled: true,
      },
    ]);

    await user.click(screen.getByRole("button", { name: "+ Spotify" }));
    await user.click(screen.getByRole("button", { name: "+ Spotify" }));
    const rules = automation().processRules;
    expect(rules.map((r) => [r.processName, r.profileId, r.enabled])).toEqual([
      ["spotify.exe", newest.id, true],
      ["spotify.exe", newest.id, true],
    ]);
    expect(rules[0].id).not.toBe(rules[1].id);
  });

  it("writes each field of its own row only, lower-casing process names", async () => {
    const user = userEvent.setup();
    const [a, b] = storeProfiles(makeProfile("A"), makeProfile("B"));
    setAutomation({
      schedule: [
        { ...block, id: "b1", profileId: a.id },
        { ...block, id: "b2", profileId: a.id },
      ],
      processRules: [rule("r1", ""), rule("r2", "x.exe")],
    });
    render(<AutomationPage />);

    await user.type(screen.getAllByPlaceholderText("app.exe")[0], "Code.EXE");
    expect(automation().processRules.map((r) => r.processName)).toEqual(["code.exe", "x.exe"]);

    fireEvent.change(screen.getAllByLabelText("Until")[1], { target: { value: "07:30" } });
    fireEvent.change(screen.getAllByLabelText("From")[0], { target: { value: "" } });
    // A press opens the list, and fills it.
    await user.click(screen.getAllByLabelText("Profile")[1]);
    await user.selectOptions(screen.getAllByLabelText("Profile")[1], b.id);
    expect(automation().schedule.map((s) => [s.id, s.start, s.end, s.profileId])).toEqual([
      ["b1", "", "06:00", a.id],
      ["b2", "22:00", "07:30", b.id],
    ]);

    await user.click(screen.getByRole("switch", { name: "Process detection" }));
    await user.click(screen.getByRole("switch", { name: "Profile scheduler" }));
    expect(automation()).toMatchObject({ processDetectionEnabled: true, schedulerEnabled: true });
  });

  it("fills a rule's profile list only when it is pressed or focused, keeping its shown entry", async () => {
    const user = userEvent.setup();
    const [a, b, c] = storeProfiles(makeProfile("A"), makeProfile("B"), makeProfile("C"));
    setAutomation({
      processRules: [
        { ...rule("r1", "x"), profileId: b.id },
        { ...rule("r2", "y"), profileId: "gone" },
      ],
    });
    render(<AutomationPage />);
    const [named, deleted] = screen.getAllByLabelText("Switch to") as HTMLSelectElement[];
    const entries = (select: HTMLSelectElement) =>
      [...select.options].map((o) => [o.value, o.textContent]);
    expect(entries(named)).toEqual([[b.id, "B"]]);
    expect(entries(deleted)).toEqual([["gone", "(deleted profile)"]]);
    expect(named.value).toBe(b.id);

    await user.click(named);
    act(() => deleted.focus());
    expect(entries(named)).toEqual([
      [a.id, "A"],
      [b.id, "B"],
      [c.id, "C"],
    ]);
    expect(entries(deleted)).toEqual([...entries(named), ["gone", "(deleted profile)"]]);
    expect([named.value, deleted.value]).toEqual([b.id, "gone"]);
  });

  it("keeps a rule's profile id when that profile is deleted", () => {
    const [a] = storeProfiles(makeProfile("A"), makeProfile("B"));
    setAutomation({ processRules: [{ ...rule("r1", "code.exe"), profileId: a.id }] });
    render(<AutomationPage />);
    act(() => useProfileStore.getState().remove(a.id));
    const select = screen.getByLabelText("Switch to") as HTMLSelectElement;
    expect(select.value).toBe(a.id);
    expect(automation().processRules[0].profileId).toBe(a.id);
  });
});

describe("running marks", () => {
  it.each([
    [["code.exe"], "code.exe", true],
    [["vscode.exe"], "code.exe", false],
    [["code.exe"], "code", false],
    [["code.exe"], "Code.exe", true],
  ])("with %j running, a rule for %j is marked: %s", async (running, processName, marked) => {
    bridge = installFakeBridge();
    bridge.processes = running;
    setAutomation({ processRules: [rule("r1", processName)] });
    render(<AutomationPage />);
    await act(async () => {});
    expect(bridge.callsOf("get_processes")).toHaveLength(1);
    expect(screen.queryByText("· running now") !== null).toBe(marked);
  });

  it("takes the list another reader fetched in this refresh period instead of scanning again", async () => {
    bridge = installFakeBridge();
    bridge.processes = ["code.exe"];
    await sharedProcessList(0);
    setAutomation({ processRules: [rule("r1", "code.exe")] });
    render(<AutomationPage />);
    await act(async () => {});
    expect(screen.getByText("· running now")).toBeInTheDocument();
    expect(bridge.callsOf("get_processes")).toHaveLength(1);
  });

  it("polls every 15 s while shown, keeps the last names on a failure and stops when left", async () => {
    // On a whole second: the poll rides the shared clock's second boundaries.
    vi.useFakeTimers({ now: new Date(2026, 0, 1, 9, 0, 0) });
    bridge = installFakeBridge();
    bridge.processes = ["code.exe"];
    setAutomation({ processRules: [rule("r1", "code.exe")] });
    const { unmount } = render(<AutomationPage />);
    await act(async () => {});
    expect(screen.getByText("· running now")).toBeInTheDocument();

    bridge.reject("get_processes", "boom");
    await act(async () => vi.advanceTimersByTime(automationPagePollMs));
    expect(bridge.callsOf("get_processes")).toHaveLength(2);
    expect(screen.getByText("· running now")).toBeInTheDocument();

    bridge.answer("get_processes", []);
    await act(async () => vi.advanceTimersByTime(automationPagePollMs - 1));
    expect(bridge.callsOf("get_processes")).toHaveLength(2);
    await act(async () => vi.advanceTimersByTime(1));
    expect(screen.queryByText("· running now")).toBeNull();

    unmount();
    await act(async () => vi.advanceTimersByTime(automationPagePollMs * 3));
    expect(bridge.callsOf("get_processes")).toHaveLength(3);
  });
});
