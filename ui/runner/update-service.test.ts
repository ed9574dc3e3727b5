import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DownloadEvent } from "../bridge/updater";
import { buildSettings } from "../build-settings";
import { installFakeBridge, type FakeBridge } from "../test/fake-bridge";
import { checkForUpdate, checkForUpdateQuietly, notifyUpdateAtLaunch } from "./update-service";

let fake: FakeBridge;
beforeEach(() => {
  fake = installFakeBridge();
});
afterEach(() => {
  fake.uninstall();
  vi.unstubAllGlobals();
});

const published = { rid: 7, version: "1.2.0", currentVersion: "1.0.1", body: "Fixes", date: null };

/** An updater that emits these events on the page's channel, then answers. */
function updaterEmitting(events: DownloadEvent[], outcome: "installs" | string = "installs") {
  fake.answer("plugin:updater|check", published);
  fake.answer("plugin:updater|download_and_install", (args) => {
    for (const e of events) fake.emit(String(args.channel), e);
    if (outcome !== "installs") throw outcome;
    return null;
  });
  fake.answer("plugin:process|restart", null);
}

const started = (contentLength: number | null): DownloadEvent => ({
  event: "Started",
  data: { contentLength },
});
const chunk = (chunkLength: number): DownloadEvent => ({
  event: "Progress",
  data: { chunkLength },
});
const finished: DownloadEvent = { event: "Finished" };

describe("checkForUpdate", () => {
  it("gives null outside the shell without touching any service", async () => {
    fake.uninstall();
    await expect(checkForUpdate()).resolves.toBeNull();
    expect(fake.calls).toEqual([]);
  });

  it("gives null when nothing is published, and an offer with empty notes when the manifest has none", async () => {
    await expect(checkForUpdate()).resolves.toBeNull();
    fake.answer("plugin:updater|check", { ...published, body: null });
    await expect(checkForUpdate()).resolves.toMatchObject({ version: "1.2.0", notes: "" });
  });

  it("passes a failed check to the caller, and the quiet form gives null", async () => {
    fake.reject("plugin:updater|check", "error sending request");
    await expect(checkForUpdate()).rejects.toBe("error sending request");
    await expect(checkForUpdateQuietly()).resolves.toBeNull();
  });
});

describe("install", () => {
  it.each([
    [
      "an announced size",
      [started(200), chunk(50), chunk(100), chunk(50), finished],
      [0, 25, 75, 100, 100],
    ],
    ["no announced size", [started(null), chunk(10), chunk(10), finished], [0, -1, -1, 100]],
    ["a zero size", [started(0), chunk(10), finished], [0, -1, 100]],
    ["chunks beyond the size", [started(100), chunk(80), chunk(80), finished], [0, 80, 100, 100]],
  ])("with %s reports %j", async (_, events, expected) => {
    updaterEmitting(events);
    const offer = await checkForUpdate();
    const progress: number[] = [];
    await offer!.install((p) => progress.push(p));
    expect(progress).toEqual(expected);
    expect(fake.commands()).toEqual([
      "plugin:updater|check",
      "plugin:updater|download_and_install",
      "plugin:process|restart",
    ]);
    expect(fake.callsOf("plugin:updater|download_and_install")[0].args).toMatchObject({ rid: 7 });
  });

  it("rejects with the install failure, reports nothing after it and does not relaunch", async () => {
    updaterEmitting([started(100), chunk(10)], "signature verification failed");
    const offer = await checkForUpdate();
    const progress: number[] = [];
    await expect(offer!.install((p) => progress.push(p))).rejects.toBe(
      "signature verification failed",
    );
    const channel = String(fake.callsOf("plugin:updater|download_and_install")[0].args.channel);
    fake.emit(channel, chunk(10));
    expect(progress).toEqual([0, 10]);
    expect(fake.commands()).not.toContain("plugin:process|restart");
  });

  it("rejects when the relaunch fails", async () => {
    updaterEmitting([started(1), finished]);
    fake.reject("plugin:process|restart", "restart failed");
    const offer = await checkForUpdate();
    await expect(offer!.install(() => {})).rejects.toBe("restart failed");
  });
});

describe("launch-time notice", () => {
  const notified = () => fake.callsOf("plugin:notification|notify").map((c) => c.args);

  it("shows the notification when an update is published and notifications are on", async () => {
    fake.answer("plugin:updater|check", published);
    await notifyUpdateAtLaunch(true);
    expect(notified()).toEqual([
      {
        title: `${buildSettings.productName} update available`,
        body: "Version 1.2.0 is ready to install — open Settings.",
      },
    ]);
  });

  it.each([
    ["no update is published", null, true],
    ["notifications are off", published, false],
  ])("shows nothing when %s", async (_, answer, on) => {
    fake.answer("plugin:updater|check", answer);
    await notifyUpdateAtLaunch(on);
    expect(notified()).toEqual([]);
    expect(fake.callsOf("plugin:updater|check")).toHaveLength(1);
  });

  it("shows nothing after a failed check", async () => {
    fake.reject("plugin:updater|check", "offline");
    await expect(notifyUpdateAtLaunch(true)).resolves.toBeUndefined();
    expect(notified()).toEqual([]);
  });

  it.each([
    ["granted", "granted", [], true],
    ["default, shell says yes", "default", ["plugin:notification|is_permission_granted"], true],
    ["denied, request granted", "denied", ["plugin:notification|request_permission"], true],
    ["denied, request refused", "denied", ["plugin:notification|request_permission"], false],
  ] as const)("with page permission %s", async (_, permission, asked, shown) => {
    vi.stubGlobal("Notification", { permission });
    fake.answer("plugin:updater|check", published);
    if (!shown) fake.answer("plugin:notification|request_permission", "denied");
    await notifyUpdateAtLaunch(true);
    const permissionCalls = fake.commands().filter((c) => /permission/.test(c));
    expect(permissionCalls).toEqual(asked);
    expect(notified()).toHaveLength(shown ? 1 : 0);
  });
});
