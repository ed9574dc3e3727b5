import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../test/fake-bridge";
import * as commands from "./commands";
import { loadUpdaterService, shellFetch } from "./services";
import { isDesktopShell } from "./shell-bridge";

let fake: FakeBridge | undefined;
afterEach(() => {
  fake?.uninstall();
  fake = undefined;
  vi.unstubAllGlobals();
});

const payload: commands.ActivityPayload = {
  details: "d",
  state: null,
  largeImage: null,
  largeText: null,
  smallImage: null,
  smallText: null,
  buttons: [],
  startTimestamp: 1,
  endTimestamp: null,
  partySize: null,
  partyMax: null,
};

const wrapperCalls: Array<[string, () => Promise<unknown>, string, Record<string, unknown>]> = [
  ["discordConnect", () => commands.discordConnect("123"), "discord_connect", { appId: "123" }],
  [
    "discordSetActivity",
    () => commands.discordSetActivity(payload),
    "discord_set_activity",
    { payload },
  ],
  ["discordClearActivity", () => commands.discordClearActivity(), "discord_clear_activity", {}],
  ["discordDisconnect", () => commands.discordDisconnect(), "discord_disconnect", {}],
  ["discordIsConnected", () => commands.discordIsConnected(), "discord_is_connected", {}],
  ["getSystemStats", () => commands.getSystemStats(), "get_system_stats", {}],
  ["getProcesses", () => commands.getProcesses(), "get_processes", {}],
  [
    "getWindowTitle",
    () => commands.getWindowTitle("Spotify.exe"),
    "get_window_title",
    { processName: "Spotify.exe" },
  ],
  ["getPingMs", () => commands.getPingMs(), "get_ping_ms", {}],
  ["quitApp", () => commands.quitApp(), "quit_app", {}],
];

describe("command wrappers", () => {
  it.each(wrapperCalls)("%s sends exactly its argument object", async (_, call, cmd, args) => {
    fake = installFakeBridge();
    fake.answer(cmd, "answer");
    await expect(call()).resolves.toBe("answer");
    expect(fake.calls).toEqual([{ cmd, args }]);
  });

  it.each(wrapperCalls)(
    "%s rejects outside the shell without throwing at the call",
    async (_, call) => {
      expect(isDesktopShell()).toBe(false);
      let pending: Promise<unknown> | undefined;
      expect(() => (pending = call())).not.toThrow();
      await expect(pending).rejects.toBeInstanceOf(TypeError);
    },
  );

  it("passes a rejection's text through unchanged", async () => {
    fake = installFakeBridge();
    await expect(commands.discordSetActivity(payload)).rejects.toBe("Not connected to Discord");
    fake.reject("discord_connect", "Could not reach Discord. Is the desktop app running? (boom)");
    await expect(commands.discordConnect("1")).rejects.toBe(
      "Could not reach Discord. Is the desktop app running? (boom)",
    );
  });
});

describe("isDesktopShell", () => {
  it("follows the bridge object and is unchanged by loading a service", async () => {
    expect(isDesktopShell()).toBe(false);
    fake = installFakeBridge();
    expect(isDesktopShell()).toBe(true);
    const first = await loadUpdaterService();
    expect(await loadUpdaterService()).toBe(first);
    expect(isDesktopShell()).toBe(true);
    fake.uninstall();
    expect(isDesktopShell()).toBe(false);
  });
});

describe("shellFetch", () => {
  it("uses the page's fetch outside the shell", async () => {
    const pageFetch = vi.fn(async () => new Response("page"));
    vi.stubGlobal("fetch", pageFetch);
    const response = await shellFetch("https://example.test/api/x");
    expect(await response.text()).toBe("page");
    expect(pageFetch).toHaveBeenCalledWith("https://example.test/api/x", undefined);
  });

  it("builds a standard response from the shell's chunks", async () => {
    fake = installFakeBridge();
    fake.http = (request) => ({
      status: 201,
      statusText: "Created",
      headers: [["content-type", "application/json"]],
      body: request.url.endsWith("/json") ? ['{"name":', '"Orvi ✓"}'] : "",
    });
    const response = await shellFetch("https://discord.test/api/json");
    expect(response).toBeInstanceOf(Response);
    expect([response.status, response.ok, response.statusText, response.url]).toEqual([
      201,
      true,
      "Created",
      "https://discord.test/api/json",
    ]);
    expect(response.headers.get("Content-Type")).toBe("application/json");
    expect(await response.json()).toEqual({ name: "Orvi ✓" });
    expect(fake.callsOf("plugin:http|fetch")[0].args).toEqual({
      method: "GET",
      url: "https://discord.test/api/json",
      headers: [],
      body: null,
    });
    expect(fake.callsOf("plugin:http|fetch_read_body")).toHaveLength(2);
  });

  it("sends a request body as base64 and reads no body for 204", async () => {
    fake = installFakeBridge();
    fake.http = () => ({ status: 204 });
    const response = await shellFetch("http://127.0.0.1:9/api", { method: "POST", body: "hé" });
    expect(response.status).toBe(204);
    expect(await response.text()).toBe("");
    const sent = fake.callsOf("plugin:http|fetch")[0].args;
    expect(sent.method).toBe("POST");
    expect(
      new TextDecoder().decode(Uint8Array.from(atob(String(sent.body)), (c) => c.charCodeAt(0))),
    ).toBe("hé");
    expect(fake.callsOf("plugin:http|fetch_read_body")).toHaveLength(0);
  });

  it("passes a scope refusal through", async () => {
    fake = installFakeBridge();
    fake.reject("plugin:http|fetch", "url not allowed on the configured scope: https://evil.test/");
    await expect(shellFetch("https://evil.test/")).rejects.toBe(
      "url not allowed on the configured scope: https://evil.test/",
    );
    expect(fake.callsOf("plugin:http|fetch_send")).toHaveLength(0);
  });
});

describe("window service", () => {
  it("sends the window operations and delivers resizes until unsubscribed", async () => {
    fake = installFakeBridge();
    const { getCurrentWindowLazy } = await import("./services");
    const win = await getCurrentWindowLazy();
    fake.answer("plugin:window|is_maximized", true);
    await win.minimize();
    await win.toggleMaximize();
    await win.close();
    expect(await win.isMaximized()).toBe(true);
    const sizes: unknown[] = [];
    const unlisten = await win.onResized((size) => sizes.push(size));
    fake.emit("window:resized", { width: 800, height: 600 });
    unlisten();
    fake.emit("window:resized", { width: 1, height: 1 });
    expect(sizes).toEqual([{ width: 800, height: 600 }]);
    expect(fake.commands()).toEqual([
      "plugin:window|minimize",
      "plugin:window|toggle_maximize",
      "plugin:window|close",
      "plugin:window|is_maximized",
    ]);
  });
});
