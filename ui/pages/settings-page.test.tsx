import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it } from "vitest";
import { buildSettings } from "../build-settings";
import { useSettingsStore } from "../stores";
import { installFakeBridge, type FakeBridge } from "../test/fake-bridge";
import { makeProfile, setUpPageTests, storeProfiles } from "./page-test-kit";
import { SettingsPage } from "./settings-page";

setUpPageTests();

let bridge: FakeBridge | null = null;
afterEach(() => {
  bridge?.uninstall();
  bridge = null;
});

const settings = () => useSettingsStore.getState().settings;
const root = document.documentElement;
const accent = () => root.style.getPropertyValue("--accent");
const swatch = (colour: string) => screen.getByRole("button", { name: `Accent ${colour}` });
const marked = () => screen.queryAllByRole("button", { pressed: true, name: /^Accent / });
const status = () => screen.queryByRole("status")?.textContent ?? null;
const statusIs = (text: string) => waitFor(() => expect(status()).toBe(text));
const checkButton = () => screen.getByRole("button", { name: /Check for updates|Checking…/ });

describe("Appearance", () => {
  it("switches to the light palette at once and stores it", async () => {
    const user = userEvent.setup();
    render(<SettingsPage />);
    await user.selectOptions(screen.getByLabelText("Theme"), "Light");
    expect(settings().theme).toBe("light");
    expect(root.classList.contains("light")).toBe(true);
    expect(root.classList.contains("dark")).toBe(false);
  });

  it("marks the swatch equal to the stored text only, and stores typed colours as typed", async () => {
    const user = userEvent.setup();
    render(<SettingsPage />);
    expect(marked()).toEqual([swatch("#7c6cf6")]);

    await user.click(swatch("#22d3ee"));
    expect(settings().accentColor).toBe("#22d3ee");
    expect(marked()).toEqual([swatch("#22d3ee")]);
    const cyan = accent();

    const field = screen.getByLabelText("Accent color");
    await user.clear(field);
    expect(settings().accentColor).toBe("");
    expect(accent()).toBe(cyan);

    await user.type(field, "#22D3EE");
    expect(settings().accentColor).toBe("#22D3EE");
    expect(accent()).toBe(cyan);
    expect(marked()).toEqual([]);
  });

  it("stores the language only", async () => {
    const user = userEvent.setup();
    render(<SettingsPage />);
    await user.selectOptions(screen.getByLabelText("Language"), "Монгол");
    expect(settings().language).toBe("mn");
    expect(screen.getByText("Appearance")).toBeInTheDocument();
  });
});

describe("Behaviour", () => {
  it("offers only None without profiles", () => {
    render(<SettingsPage />);
    const list = screen.getByLabelText("Auto-start profile") as HTMLSelectElement;
    expect([...list.options].map((o) => [o.value, o.text])).toEqual([["", "None"]]);
  });

  it("lists profiles in stored order and stores None as null", async () => {
    const user = userEvent.setup();
    const [, a] = storeProfiles(makeProfile("B"), makeProfile("A", { favorite: true }));
    render(<SettingsPage />);
    const list = screen.getByLabelText("Auto-start profile") as HTMLSelectElement;
    expect([...list.options].map((o) => o.text)).toEqual(["None", "B", "A"]);
    await user.selectOptions(list, a.id);
    expect(settings().autoStartProfileId).toBe(a.id);
    await user.selectOptions(list, "None");
    expect(settings().autoStartProfileId).toBeNull();
  });

  it.each([
    ["Auto connect", "autoConnect", true],
    ["Minimize to tray", "minimizeToTray", true],
    ["Notifications", "notifications", true],
    ["Auto update", "autoUpdate", true],
    ["Launch on startup", "launchOnStartup", false],
  ] as const)("flips %s (%s, default %s)", async (title, key, initial) => {
    const user = userEvent.setup();
    render(<SettingsPage />);
    const toggle = screen.getByRole("switch", { name: title });
    expect(toggle).toHaveAttribute("aria-checked", String(initial));
    await user.click(toggle);
    expect(settings()[key]).toBe(!initial);
    expect(toggle).toHaveAttribute("aria-checked", String(!initial));
  });

  it("turns start at sign-in on and off through the shell at every flip", async () => {
    const user = userEvent.setup();
    bridge = installFakeBridge();
    render(<SettingsPage />);
    const toggle = screen.getByRole("switch", { name: "Launch on startup" });
    await user.click(toggle);
    // The switch moves once the shell has changed the entry.
    await waitFor(() => expect(toggle).toHaveAttribute("aria-checked", "true"));
    await user.click(toggle);
    const shell = bridge;
    await waitFor(() =>
      expect(shell.commands().filter((c) => c.startsWith("plugin:autostart"))).toEqual([
        "plugin:autostart|enable",
        "plugin:autostart|disable",
      ]),
    );
    expect(settings().launchOnStartup).toBe(false);
  });
  it("keeps the switch where it was and says why when the shell refuses", async () => {
    const user = userEvent.setup();
    bridge = installFakeBridge().answer("plugin:autostart|enable", () => {
      throw "could not write /home/ada/.config/autostart/app.desktop: Read-only file system";
    });
    render(<SettingsPage />);
    const toggle = screen.getByRole("switch", { name: "Launch on startup" });
    await user.click(toggle);
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Couldn't change start at sign-in: could not write /home/ada/.config/autostart/app.desktop: Read-only file system.",
    );
    expect(toggle).toHaveAttribute("aria-checked", "false");
    expect(settings().launchOnStartup).toBe(false);
  });
});

describe("Quit app", () => {
  it("shows only inside the shell and quits there", async () => {
    const user = userEvent.setup();
    const { unmount } = render(<SettingsPage />);
    expect(screen.queryByRole("button", { name: "Quit app" })).toBeNull();
    unmount();

    bridge = installFakeBridge();
    render(<SettingsPage />);
    await user.click(screen.getByRole("button", { name: "Quit app" }));
    expect(bridge.commands()).toContain("quit_app");
  });
});

describe("Updates card", () => {
  const offer = {
    rid: 7,
    version: "1.2.0",
    currentVersion: "1.0.1",
    body: "Faster start.",
    date: null,
  };

  it("shows the version badge and reports the latest version outside the shell", async () => {
    const user = userEvent.setup();
    render(<SettingsPage />);
    expect(screen.getByText(`v${buildSettings.version}`)).toBeInTheDocument();
    expect(status()).toBeNull();
    await user.click(checkButton());
    await statusIs("You're on the latest version.");
  });

  it("disables the check while checking and offers an install naming the version", async () => {
    const user = userEvent.setup();
    bridge = installFakeBridge().answer("plugin:updater|check", offer);
    const gate = bridge.hold("plugin:updater|check");
    render(<SettingsPage />);
    await user.click(checkButton());
    await act(() => gate.arrived);
    expect(checkButton()).toHaveTextContent("Checking…");
    expect(checkButton()).toBeDisabled();

    await act(async () => gate.release());
    await statusIs("Version 1.2.0 is available. Faster start.");
    expect(checkButton()).toBeEnabled();
    expect(screen.getByRole("button", { name: "Install 1.2.0" })).toBeInTheDocument();
  });

  it("leaves out empty notes", async () => {
    const user = userEvent.setup();
    bridge = installFakeBridge().answer("plugin:updater|check", { ...offer, body: null });
    render(<SettingsPage />);
    await user.click(checkButton());
    await statusIs("Version 1.2.0 is available.");
  });

  it.each([
    [
      "an error object",
      () => Promise.reject(new Error("offline")),
      "Couldn't check for updates: offline",
    ],
    [
      "the shell's plain text",
      () => Promise.reject("offline"),
      "Couldn't check for updates: offline",
    ],
    ["no reason", () => Promise.reject(undefined), "Couldn't check for updates."],
  ])("reports a check that fails with %s", async (_, answer, text) => {
    const user = userEvent.setup();
    bridge = installFakeBridge().answer("plugin:updater|check", answer);
    render(<SettingsPage />);
    await user.click(checkButton());
    await statusIs(text);
    expect(checkButton()).toBeEnabled();
  });

  async function startInstall(events: (send: (event: unknown) => void) => void) {
    const user = userEvent.setup();
    bridge = installFakeBridge().answer("plugin:updater|check", offer);
    const b = bridge;
    let finish!: () => void;
    b.answer("plugin:updater|download_and_install", (args: Record<string, unknown>) => {
      events((event) => b.emit(String(args.channel), event));
      return new Promise<null>((resolve) => (finish = () => resolve(null)));
    });
    const installing = () => expect(finish).toBeDefined();
    render(<SettingsPage />);
    await user.click(checkButton());
    await user.click(await screen.findByRole("button", { name: "Install 1.2.0" }));
    await waitFor(installing);
    await act(async () => {});
    return { finish: () => act(async () => finish()) };
  }

  const bar = () => screen.queryByRole("progressbar")?.firstElementChild as HTMLElement | undefined;

  it("shows a half-up rounded percentage over an unrounded bar while downloading", async () => {
    await startInstall((send) => {
      send({ event: "Started", data: { contentLength: 1000 } });
      send({ event: "Progress", data: { chunkLength: 495 } });
    });
    await statusIs("Downloading… 50%");
    expect(bar()?.style.width).toBe("49.5%");
    expect(checkButton()).toBeDisabled();
  });

  it("shows no bar while the size is unknown, then the full bar at the end", async () => {
    let sendLater!: (event: unknown) => void;
    const install = await startInstall((send) => {
      sendLater = send;
      send({ event: "Started", data: { contentLength: null } });
      send({ event: "Progress", data: { chunkLength: 10 } });
    });
    await statusIs("Downloading…");
    expect(bar()).toBeUndefined();

    act(() => sendLater({ event: "Finished" }));
    await statusIs("Downloading… 100%");
    expect(bar()?.style.width).toBe("100%");

    bridge!.answer("plugin:process|restart", null);
    await install.finish();
    await statusIs("Installed — restarting…");
  });

  it("reports a failed install and lets the user check again", async () => {
    const user = userEvent.setup();
    bridge = installFakeBridge()
      .answer("plugin:updater|check", offer)
      .answer("plugin:updater|download_and_install", () => Promise.reject("bad signature"));
    render(<SettingsPage />);
    await user.click(checkButton());
    await user.click(await screen.findByRole("button", { name: "Install 1.2.0" }));
    await statusIs("Update failed: bad signature");
    expect(screen.queryByRole("button", { name: /^Install/ })).toBeNull();
    expect(checkButton()).toBeEnabled();
  });

  it("starts idle without the offer when the page is shown again", async () => {
    const user = userEvent.setup();
    bridge = installFakeBridge().answer("plugin:updater|check", offer);
    const { unmount } = render(<SettingsPage />);
    await user.click(checkButton());
    expect(await screen.findByRole("button", { name: "Install 1.2.0" })).toBeInTheDocument();
    unmount();
    render(<SettingsPage />);
    expect(status()).toBeNull();
    expect(screen.queryByRole("button", { name: /^Install/ })).toBeNull();
  });
});
