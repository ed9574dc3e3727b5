import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { stopPresence } from "../runner/presence-runner";
import { useProfileStore, useRunStateStore } from "../stores";
import type { Profile } from "../model";
import { EditorPage } from "./editor-page";
import { makeProfile, setUpPageTests, storedProfiles, storeProfiles } from "./page-test-kit";

setUpPageTests();
afterEach(async () => {
  await act(() => stopPresence());
});

const config = () => storedProfiles()[0].config;
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const preview = () => screen.getByTestId("presence-preview");

describe("which profile is edited", () => {
  it("offers a first profile when there is none and shows it at once", async () => {
    const user = userEvent.setup();
    render(<EditorPage />);
    expect(
      screen.getByText("Nothing to edit yet — create your first profile."),
    ).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "New profile" }));
    expect(field("Profile name").value).toBe("New Profile");
    expect(useProfileStore.getState().editingId).toBe(storedProfiles()[0].id);
  });

  it("falls back to the profile added last without changing editingId, and starts that one", async () => {
    const user = userEvent.setup();
    const [first] = storeProfiles(makeProfile("First"), makeProfile("Second", { favorite: true }));
    useProfileStore.setState({ editingId: "deleted" });
    render(<EditorPage />);
    expect(field("Profile name").value).toBe("First");
    expect(useProfileStore.getState().editingId).toBe("deleted");
    await user.click(screen.getByRole("button", { name: "Start this profile" }));
    await waitFor(() => expect(useRunStateStore.getState().runningProfileId).toBe(first.id));
  });
});

describe("writing fields", () => {
  it.each<[string, (p: Profile, text: string) => void]>([
    ["Profile name", (p, t) => void (p.name = t)],
    ["Details (first line)", (p, t) => void (p.config.details = t)],
    ["State (second line)", (p, t) => void (p.config.state = t)],
    ["Large image key", (p, t) => void (p.config.assets.largeImage = t)],
    ["Large image text", (p, t) => void (p.config.assets.largeText = t)],
    ["Small image key", (p, t) => void (p.config.assets.smallImage = t)],
    ["Small image text", (p, t) => void (p.config.assets.smallText = t)],
    ["Button 1 URL", (p, t) => void (p.config.buttons[0].url = t)],
    ["Button 2 label", (p, t) => void (p.config.buttons[1].label = t)],
  ])("writes %s as typed, untrimmed, and nothing else", async (label, apply) => {
    const user = userEvent.setup();
    const [profile] = storeProfiles(
      makeProfile("", {
        config: {
          buttons: [
            { label: "a", url: "b" },
            { label: "c", url: "d" },
          ],
        },
      }),
    );
    render(<EditorPage />);
    await user.clear(field(label));
    await user.type(field(label), " x{{");
    const expected = structuredClone(profile);
    apply(expected, " x{");
    expect({ ...storedProfiles()[0], updatedAt: "" }).toEqual({ ...expected, updatedAt: "" });
  });

  it("makes the preview follow every keystroke, with the stored time moving on", async () => {
    const user = userEvent.setup();
    storeProfiles(makeProfile("P", { updatedAt: "2020-01-01T00:00:00.000Z" }));
    render(<EditorPage />);
    await user.type(field("Details (first line)"), "Coding");
    expect(preview()).toHaveTextContent("Coding");
    expect(storedProfiles()[0].updatedAt > "2020-01-01T00:00:00.000Z").toBe(true);
  });

  it("stops a button label at 32 characters but keeps a longer stored one whole", async () => {
    const user = userEvent.setup();
    const long = "L".repeat(40);
    storeProfiles(
      makeProfile("P", {
        config: {
          buttons: [
            { label: long, url: "" },
            { label: "", url: "" },
          ],
        },
      }),
    );
    render(<EditorPage />);
    expect(field("Button 1 label").value).toBe(long);
    await user.type(field("Button 2 label"), "x".repeat(33));
    expect(config().buttons[1].label).toBe("x".repeat(32));
    expect(config().buttons[0].label).toBe(long);
  });
});

describe("timestamps", () => {
  it("shows the time field of the mode, keeps both times across mode changes and stores an emptied time as null", async () => {
    const user = userEvent.setup();
    storeProfiles(makeProfile("P"));
    render(<EditorPage />);
    const mode = screen.getByLabelText("Timer");
    expect(screen.queryByLabelText("Start time")).toBeNull();
    expect(screen.queryByLabelText("End time")).toBeNull();

    await user.selectOptions(mode, "Custom end time");
    fireEvent.change(field("End time"), { target: { value: "2030-05-01T18:30" } });
    await user.selectOptions(mode, "Custom start time");
    expect(screen.queryByLabelText("End time")).toBeNull();
    fireEvent.change(field("Start time"), { target: { value: "2030-05-01T08:00" } });
    await user.selectOptions(mode, "Countdown (to end time)");
    expect(field("End time").value).toBe("2030-05-01T18:30");
    expect(config().timestamps).toEqual({
      mode: "countdown",
      customStart: "2030-05-01T08:00",
      customEnd: "2030-05-01T18:30",
    });

    await user.selectOptions(mode, "Custom start time");
    fireEvent.change(field("Start time"), { target: { value: "" } });
    expect(config().timestamps.customStart).toBeNull();
  });
});

describe("party", () => {
  it("is disabled while off, never stores less than 1 and does not compare size with max", async () => {
    const user = userEvent.setup();
    storeProfiles(makeProfile("P"));
    render(<EditorPage />);
    expect(field("Party size")).toBeDisabled();
    await user.click(screen.getByRole("switch", { name: "Party" }));
    expect(config().party.enabled).toBe(true);

    await user.clear(field("Party size"));
    expect(config().party.size).toBe(1);
    expect(field("Party size").value).toBe("1");

    fireEvent.change(field("Party size"), { target: { value: "9" } });
    fireEvent.change(field("Party max"), { target: { value: "4" } });
    expect(config().party).toEqual({ enabled: true, size: 9, max: 4 });
    fireEvent.change(field("Party max"), { target: { value: "0" } });
    expect(config().party.max).toBe(1);
  });
});

describe("image rotation", () => {
  it("disables frames, interval and Add frame while off, but Remove frame still removes", async () => {
    const user = userEvent.setup();
    storeProfiles(
      makeProfile("P", {
        config: {
          animation: {
            enabled: false,
            frames: [{ image: "a" }, { image: "b" }],
            intervalSeconds: 10,
          },
        },
      }),
    );
    render(<EditorPage />);
    const rotation = screen.getByText("Image rotation").closest(".glass") as HTMLElement;
    expect(within(rotation).getByPlaceholderText("Frame 1 asset key")).toBeDisabled();
    expect(within(rotation).getByLabelText("Interval")).toBeDisabled();
    expect(within(rotation).getByRole("button", { name: "Add frame" })).toBeDisabled();

    await user.click(within(rotation).getAllByRole("button", { name: "Remove frame" })[0]);
    expect(config().animation.frames).toEqual([{ image: "b" }]);

    await user.click(within(rotation).getByRole("switch", { name: "Image rotation" }));
    await user.click(within(rotation).getByRole("button", { name: "Add frame" }));
    await user.type(within(rotation).getByPlaceholderText("Frame 2 asset key"), "c");
    await user.selectOptions(within(rotation).getByLabelText("Interval"), "Every 30 seconds");
    expect(config().animation).toEqual({
      enabled: true,
      frames: [{ image: "b" }, { image: "c" }],
      intervalSeconds: 30,
    });
  });

  it("keeps an interval outside the three choices until one is picked", () => {
    storeProfiles(
      makeProfile("P", {
        config: { animation: { enabled: true, frames: [], intervalSeconds: 7 } },
      }),
    );
    render(<EditorPage />);
    expect((screen.getByLabelText("Interval") as HTMLSelectElement).value).toBe("7");
    fireEvent.change(field("Details (first line)"), { target: { value: "x" } });
    expect(config().animation.intervalSeconds).toBe(7);
  });
});

describe("variables panel", () => {
  it("opens closed, toggles, and copies a chip's token with its braces", async () => {
    const user = userEvent.setup();
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    storeProfiles(makeProfile("P"));
    render(<EditorPage />);
    expect(screen.queryByText("{ping}")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Variables" }));
    expect(screen.getAllByRole("button", { name: /^\{.+\}$/ })).toHaveLength(11);
    expect(screen.getByText("{ping}")).toHaveAttribute("title", "Ping to Discord");
    await user.click(screen.getByText("{ping}"));
    expect(writeText).toHaveBeenCalledWith("{ping}");

    writeText.mockImplementation(() => Promise.reject(new Error("denied")));
    await user.click(screen.getByText("{time}"));
    await user.click(screen.getByRole("button", { name: "Variables" }));
    expect(screen.queryByText("{ping}")).toBeNull();
  });
});
