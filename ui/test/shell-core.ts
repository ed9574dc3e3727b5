// The stand-in shell's behaviour, shared by the Vitest bridge (test/fake-bridge.ts) and the
// Playwright page shell (e2e/support/fake-shell.ts): a fake Discord connection, a process
// list, window operations with resize events, the updater, notifications, start at sign-in
// and the HTTP service. The page shell carries its source into the page, so everything it
// needs is in these two functions and their arguments; the options are read at each call.

export interface ShellCoreUpdate {
  version: string;
  currentVersion?: string;
  body?: string | null;
  date?: string | null;
  contentLength?: number | null;
  chunks?: number[];
  /** A pause before each progress event and the finish, so a test can watch the progress. */
  chunkDelayMs?: number;
}

export interface ShellCoreHttpResponse {
  status: number;
  statusText: string;
  headers: [string, string][];
  /** The body, as text or as the chunks the page reads one by one. */
  body: string | string[];
}

export interface ShellCoreHttpRequest {
  method: string;
  url: string;
  headers: [string, string][];
  body: string | null;
}

export interface ShellCoreOptions {
  /** Whether a Discord client runs at first (`discord.running` in the state changes it). */
  discordRunning: boolean;
  processes: string[];
  windowTitles: Record<string, string | null>;
  pingMs: number | null;
  systemStats: unknown;
  maximized: boolean;
  update: ShellCoreUpdate | null;
  autostartEnabled: boolean;
  app: { name: string; version: string; identifier: string };
  http(request: ShellCoreHttpRequest): ShellCoreHttpResponse;
}

export interface ShellCoreState {
  /** `running`: a Discord client runs; set it false to make the client quit. */
  discord: { running: boolean; connected: boolean; appId: string | null; activity: unknown };
  window: { maximized: boolean; visible: boolean; minimized: boolean };
  autostartEnabled: boolean;
}

export type ShellCoreHandler = (e: { event: string; payload: unknown }) => void;

export interface ShellCore {
  state: ShellCoreState;
  /** The call's answer (perhaps a promise); throws the rejection text. */
  answer(cmd: string, args: Record<string, unknown>): unknown;
  listen(event: string, handler: ShellCoreHandler): () => void;
  emit(event: string, payload?: unknown): void;
  listenerCount(event: string): number;
}

/**
 * The shell's rejection of a call before any answer, or null: for a name the stand-in does
 * not `know`, and for an own command's argument that does not read (the payload's own
 * reading is left to the native side).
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

export function createShellCore(o: ShellCoreOptions, rejectCall: typeof shellRejection): ShellCore {
  const listeners = new Map<string, Set<ShellCoreHandler>>();
  const httpRequests = new Map<
    number,
    { url: string; chunks: string[]; response: ShellCoreHttpResponse }
  >();
  let nextRid = 1;

  const state: ShellCoreState = {
    discord: { running: o.discordRunning, connected: false, appId: null, activity: null },
    window: { maximized: o.maximized, visible: true, minimized: false },
    autostartEnabled: o.autostartEnabled,
  };
  const emit = (event: string, payload: unknown = null) => {
    for (const handler of [...(listeners.get(event) ?? [])]) handler({ event, payload });
  };

  const resize = () =>
    setTimeout(() =>
      emit(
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
  const httpRequest = (rid: unknown) => {
    const request = httpRequests.get(Number(rid));
    if (!request) throw `unknown request ${String(rid)}`;
    return request;
  };

  const commands: Record<string, (args: Record<string, unknown>) => unknown> = {
    discord_connect(args) {
      // A new connection shows nothing until the first activity.
      Object.assign(state.discord, { connected: false, appId: null, activity: null });
      if (!state.discord.running)
        throw "Could not reach Discord. Is the desktop app running? (Couldn't connect to the Discord IPC socket)";
      Object.assign(state.discord, { connected: true, appId: String(args.appId) });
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
    // As the native list: lower-cased, sorted, each name once.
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
    "plugin:window|set_theme": () => null,
    "plugin:window|start_dragging": () => null,
    "plugin:window|is_maximized": () => state.window.maximized,
    "plugin:window|is_visible": () => state.window.visible,

    "plugin:app|name": () => o.app.name,
    "plugin:app|version": () => o.app.version,
    "plugin:app|identifier": () => o.app.identifier,

    "plugin:notification|is_permission_granted": () => true,
    "plugin:notification|request_permission": () => "granted",
    "plugin:notification|notify": () => null,

    "plugin:autostart|enable": () => ((state.autostartEnabled = true), null),
    "plugin:autostart|disable": () => ((state.autostartEnabled = false), null),
    "plugin:autostart|is_enabled": () => state.autostartEnabled,

    "plugin:process|restart": () => new Promise(() => {}),

    "plugin:updater|check": () =>
      o.update
        ? {
            rid: 1,
            version: o.update.version,
            currentVersion: o.update.currentVersion ?? o.app.version,
            body: o.update.body ?? null,
            date: o.update.date ?? null,
          }
        : null,
    "plugin:updater|download_and_install"(args) {
      const channel = String(args.channel);
      const update = o.update;
      if (!update) throw "no update to install";
      const send = (message: unknown) => emit(channel, message);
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
      const url = String(args.url);
      const response = o.http({
        method: String(args.method),
        url,
        headers: (args.headers as [string, string][]) ?? [],
        body: (args.body as string | null) ?? null,
      });
      const body = response.body;
      const chunks = (typeof body === "string" ? [body] : body).map(toBase64);
      const rid = nextRid++;
      httpRequests.set(rid, { url, chunks, response });
      return rid;
    },
    "plugin:http|fetch_send"(args) {
      const { url, response } = httpRequest(args.rid);
      const { status, statusText, headers } = response;
      return { status, statusText, url, headers, rid: args.rid };
    },
    // The last chunk says the body is done (the native service sends an empty one after it;
    // the page reads both the same).
    "plugin:http|fetch_read_body"(args) {
      const { chunks } = httpRequest(args.rid);
      const data = chunks.shift() ?? "";
      return { data, done: chunks.length === 0 };
    },
    "plugin:http|fetch_cancel": (args) => (httpRequests.delete(Number(args.rid)), null),
    "plugin:http|fetch_cancel_body": (args) => (httpRequests.delete(Number(args.rid)), null),
  };

  return {
    state,
    answer(cmd, args) {
      const rejection = rejectCall(cmd, args, Object.hasOwn(commands, cmd));
      if (rejection) throw rejection;
      return commands[cmd](args);
    },
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set<ShellCoreHandler>();
      listeners.set(event, set);
      set.add(handler);
      return () => void set.delete(handler);
    },
    emit,
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
  };
}
