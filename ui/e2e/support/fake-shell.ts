// A stand-in for the desktop shell's bridge object `window.__ORVI__`, installed into the page
// before its scripts run. It answers like the shell: a fake Discord connection, a process
// list, window operations with resize events, the updater, notifications, start at sign-in
// and the HTTP service; every call is recorded for the test to read.
import type { Page } from "@playwright/test";

export interface FakeHttpResponse {
  status: number;
  body: unknown; // serialised as JSON unless it is a string
  headers?: [string, string][];
}

export interface FakeUpdate {
  version: string;
  currentVersion?: string;
  body?: string | null;
  date?: string | null;
  contentLength?: number | null;
  chunks?: number[];
  /** A pause before each progress event and the finish, so a test can watch the progress. */
  chunkDelayMs?: number;
}

export interface FakeShellOptions {
  /** Whether a Discord client runs at first (`discord.running` in the state changes it). */
  discordRunning?: boolean;
  processes?: string[];
  windowTitles?: Record<string, string | null>;
  pingMs?: number | null;
  systemStats?: Record<string, unknown>;
  maximized?: boolean;
  update?: FakeUpdate | null;
  autostartEnabled?: boolean;
  /** Answers of the HTTP service by exact URL; any other URL answers 404. */
  http?: Record<string, FakeHttpResponse>;
  /** The shell's render mode; left out, the bridge has no such field (an older shell). */
  render?: "software" | "gpu";
}

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
}

/** What the page keeps under `window.__ORVI_FAKE__`. */
export interface FakeShellState {
  calls: FakeCall[];
  /** `running`: a Discord client runs; set it false to make the client quit. */
  discord: { running: boolean; connected: boolean; appId: string | null; activity: unknown };
  window: { maximized: boolean; visible: boolean; minimized: boolean };
  autostartEnabled: boolean;
  emit(event: string, payload?: unknown): void;
  listenerCount(event: string): number;
}

/**
 * The shell's rejection of a call before any answer, or null: for a name the stand-in does
 * not `know`, and for an own command's argument that does not read (the payload's own
 * reading is left to the native side). Self-contained, as the page script carries its source.
 */
export function shellRejection(cmd: string, args: unknown, know: boolean): string | null {
  if (!know) {
    // A plug-in operation the stand-in lacks is one the window holds no grant for.
    const plugin = cmd.startsWith("plugin:") ? cmd.slice("plugin:".length) : "";
    const bar = plugin.indexOf("|");
    return bar < 0
      ? `Command ${cmd} not found`
      : `${plugin.slice(0, bar)}.${plugin.slice(bar + 1)} not allowed`;
  }
  const key = new Map([
    ["discord_connect", "appId"],
    ["discord_set_activity", "payload"],
    ["get_window_title", "processName"],
  ]).get(cmd);
  if (!key) return null;
  const reject = (message: string) => `invalid args \`${key}\` for command \`${cmd}\`: ${message}`;
  const value =
    typeof args === "object" && args !== null && !Array.isArray(args) && Object.hasOwn(args, key)
      ? (args as Record<string, unknown>)[key]
      : undefined;
  if (value === undefined) return reject(`command ${cmd} missing required key ${key}`);
  if (key === "payload" || typeof value === "string") return null;
  const kind =
    value === null
      ? "null"
      : typeof value === "boolean"
        ? `boolean \`${value}\``
        : typeof value === "number"
          ? `${Number.isInteger(value) ? "integer" : "floating point"} \`${value}\``
          : Array.isArray(value)
            ? "sequence"
            : "map";
  return reject(`invalid type: ${kind}, expected a string`);
}

/**
 * Puts the stand-in bridge and its state on `target` (the page's window). Runs inside the
 * page, so everything it needs is in this one function and its arguments.
 */
export function installFakeShell(
  options: FakeShellOptions,
  target: object,
  rejectCall: typeof shellRejection,
): void {
  const o = {
    discordRunning: true,
    processes: ["code.exe", "explorer.exe", "spotify.exe"],
    windowTitles: {},
    pingMs: 42,
    systemStats: {
      cpuPercent: 12.5,
      ramUsedMb: 8192,
      ramTotalMb: 16384,
      ramPercent: 50,
      hostname: "test-host",
      username: "tester",
    },
    maximized: false,
    update: null,
    autostartEnabled: false,
    http: {},
    ...options,
  } as Required<FakeShellOptions>;

  type Handler = (e: { event: string; payload: unknown }) => void;
  const listeners = new Map<string, Set<Handler>>();
  const calls: FakeCall[] = [];
  const httpRequests = new Map<
    number,
    { url: string; response?: FakeHttpResponse; sent?: boolean }
  >();
  let nextRid = 1;

  const state: FakeShellState = {
    calls,
    discord: { running: o.discordRunning, connected: false, appId: null, activity: null },
    window: { maximized: o.maximized, visible: true, minimized: false },
    autostartEnabled: o.autostartEnabled,
    emit(event, payload = null) {
      for (const handler of [...(listeners.get(event) ?? [])]) handler({ event, payload });
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
  };

  const later = (fn: () => void) => setTimeout(fn, 0);
  const resize = () =>
    later(() =>
      state.emit(
        "window:resized",
        state.window.maximized ? { width: 1920, height: 1080 } : { width: 1100, height: 720 },
      ),
    );
  const toBase64 = (text: string) => btoa(String.fromCharCode(...new TextEncoder().encode(text)));
  const drop = () => Object.assign(state.discord, { connected: false, appId: null });
  // Writes to a connection whose client has quit fail, and the connection is dropped.
  const write = (activity: unknown) => {
    if (!state.discord.connected) throw "Not connected to Discord";
    if (!state.discord.running) {
      drop();
      throw "Discord IPC error: Broken pipe";
    }
    state.discord.activity = activity;
    return null;
  };

  const commands: Record<string, (args: Record<string, unknown>) => unknown> = {
    discord_connect(args) {
      drop();
      if (!state.discord.running)
        throw "Could not reach Discord. Is the desktop app running? (Couldn't connect to the Discord IPC socket)";
      Object.assign(state.discord, { connected: true, appId: args.appId });
      return null;
    },
    discord_set_activity: (args) => write(args.payload),
    discord_clear_activity: () => write(null),
    discord_disconnect() {
      Object.assign(state.discord, { connected: false, appId: null, activity: null });
      return null;
    },
    // The held connection is looked at: one the client closed is dropped, as a failed write.
    discord_is_connected() {
      if (state.discord.connected && !state.discord.running) {
        drop();
        throw "Discord IPC error: Discord closed the connection";
      }
      return state.discord.connected;
    },
    get_system_stats: () => o.systemStats,
    get_processes: () => [...new Set(o.processes.map((p) => p.toLowerCase()))].sort(),
    get_window_title: (args) => o.windowTitles[String(args.processName)] ?? null,
    get_ping_ms: () => o.pingMs,
    quit_app: () => null,

    "plugin:window|minimize": () => ((state.window.minimized = true), null),
    "plugin:window|toggle_maximize": () => (
      (state.window.maximized = !state.window.maximized),
      resize(),
      null
    ),
    "plugin:window|close": () => ((state.window.visible = false), null),
    "plugin:window|hide": () => ((state.window.visible = false), null),
    "plugin:window|show": () => ((state.window.visible = true), null),
    "plugin:window|set_focus": () => null,
    "plugin:window|start_dragging": () => null,
    "plugin:window|is_maximized": () => state.window.maximized,
    "plugin:window|is_visible": () => state.window.visible,

    "plugin:app|name": () => "Orvi Zovezoda",
    "plugin:app|version": () => "1.0.1",
    "plugin:app|identifier": () => "app.orvi.zovezoda",

    "plugin:notification|is_permission_granted": () => true,
    "plugin:notification|request_permission": () => "granted",
    "plugin:notification|notify": () => null,

    "plugin:autostart|enable": () => ((state.autostartEnabled = true), null),
    "plugin:autostart|disable": () => ((state.autostartEnabled = false), null),
    "plugin:autostart|is_enabled": () => state.autostartEnabled,

    "plugin:process|restart": () => new Promise(() => {}),

    "plugin:updater|check": () =>
      o.update && {
        rid: 1,
        version: o.update.version,
        currentVersion: o.update.currentVersion ?? "1.0.1",
        body: o.update.body ?? null,
        date: o.update.date ?? null,
      },
    "plugin:updater|download_and_install"(args) {
      const channel = String(args.channel);
      const update = o.update;
      if (!update) throw "no update to install";
      const send = (message: unknown) => state.emit(channel, message);
      const chunks = update.chunks ?? [512, 512];
      send({
        event: "Started",
        data: { contentLength: update.contentLength ?? chunks.reduce((a, b) => a + b, 0) },
      });
      const rest = [
        ...chunks.map((chunkLength) => ({ event: "Progress", data: { chunkLength } })),
        { event: "Finished" },
      ];
      if (!update.chunkDelayMs) {
        rest.forEach(send);
        return null;
      }
      const delay = update.chunkDelayMs;
      return rest
        .reduce(
          (sent, message) =>
            sent.then(
              () => new Promise<void>((done) => setTimeout(() => (send(message), done()), delay)),
            ),
          Promise.resolve(),
        )
        .then(() => null);
    },

    "plugin:http|fetch"(args) {
      const rid = nextRid++;
      const url = String(args.url);
      httpRequests.set(rid, {
        url,
        response: o.http[url] ?? { status: 404, body: { message: "404: Not Found" } },
      });
      return rid;
    },
    "plugin:http|fetch_send"(args) {
      const request = httpRequests.get(Number(args.rid));
      if (!request?.response) throw "unknown request";
      const { status, headers } = request.response;
      return {
        status,
        statusText: status < 300 ? "OK" : "Not Found",
        url: request.url,
        headers: headers ?? [["content-type", "application/json"]],
        rid: args.rid,
      };
    },
    "plugin:http|fetch_read_body"(args) {
      const request = httpRequests.get(Number(args.rid));
      if (!request?.response) throw "unknown request";
      if (request.sent) return { data: "", done: true };
      request.sent = true;
      const { body } = request.response;
      return {
        data: toBase64(typeof body === "string" ? body : JSON.stringify(body)),
        done: false,
      };
    },
    "plugin:http|fetch_cancel": () => null,
    "plugin:http|fetch_cancel_body": () => null,
  };

  const bridge = {
    invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
      calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? {})) });
      const body = commands[cmd];
      return new Promise((resolve, reject) => {
        later(() => {
          try {
            const rejection = rejectCall(cmd, args ?? {}, Object.hasOwn(commands, cmd));
            if (rejection) throw rejection;
            Promise.resolve(body(args ?? {})).then(resolve, reject);
          } catch (error) {
            reject(error);
          }
        });
      });
    },
    listen(event: string, handler: Handler): Promise<() => void> {
      const set = listeners.get(event) ?? new Set<Handler>();
      listeners.set(event, set);
      set.add(handler);
      return Promise.resolve(() => void set.delete(handler));
    },
  };

  if (options.render)
    Object.defineProperty(bridge, "render", { value: options.render, enumerable: true });
  Object.defineProperty(target, "__ORVI__", { value: Object.freeze(bridge), configurable: false });
  Object.defineProperty(target, "__ORVI_FAKE__", { value: state, configurable: false });
}

/** Installs the stand-in shell into every document the page loads from now on. */
export async function installShell(page: Page, options: FakeShellOptions = {}): Promise<FakeShell> {
  const install = `(${installFakeShell.toString()})`;
  await page.addInitScript({
    content: `${install}(${JSON.stringify(options)}, window, ${shellRejection.toString()});`,
  });
  return new FakeShell(page);
}

type FakeWindow = Window & { __ORVI_FAKE__: FakeShellState };

/** The test's handle on the stand-in shell of one page. */
export class FakeShell {
  constructor(private readonly page: Page) {}

  emit(event: string, payload: unknown = null): Promise<void> {
    return this.page.evaluate(
      ([e, p]) => (window as unknown as FakeWindow).__ORVI_FAKE__.emit(e as string, p),
      [event, payload] as const,
    );
  }

  calls(): Promise<FakeCall[]> {
    return this.page.evaluate(() => (window as unknown as FakeWindow).__ORVI_FAKE__.calls);
  }

  async commandNames(): Promise<string[]> {
    return (await this.calls()).map((c) => c.cmd);
  }

  state(): Promise<Omit<FakeShellState, "emit" | "listenerCount">> {
    return this.page.evaluate(() => {
      const {
        calls,
        discord,
        window: win,
        autostartEnabled,
      } = (window as unknown as FakeWindow).__ORVI_FAKE__;
      return { calls, discord, window: win, autostartEnabled };
    });
  }

  listenerCount(event: string): Promise<number> {
    return this.page.evaluate(
      (e) => (window as unknown as FakeWindow).__ORVI_FAKE__.listenerCount(e),
      event,
    );
  }
}
