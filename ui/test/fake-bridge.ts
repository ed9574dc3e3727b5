// A stand-in for the desktop shell's bridge object: records every call and answers like the
// native side does (Discord connection rules, error texts, plugin results, HTTP chunks).
import type { OrviBridge, ShellEvent, UnlistenFn } from "../bridge/shell-bridge";
import type { ActivityPayload, SystemStats } from "../bridge/commands";
import { forgetProcessList } from "../runner/process-list";
import { forgetProcessVariableUse } from "../runner/variables";
import { shellRejection } from "../e2e/support/fake-shell";

export interface BridgeCall {
  cmd: string;
  args: Record<string, unknown>;
}

/** An answer: a value, or a function of the arguments that returns one or throws the rejection text. */
export type FakeAnswer = unknown | ((args: Record<string, unknown>) => unknown);

export interface FakeHttpResponse {
  status?: number;
  statusText?: string;
  headers?: [string, string][];
  /** The body, as text or as the chunks the page reads one by one. */
  body?: string | string[];
}

interface Gate {
  release(): void;
  /** Resolves once the held call has arrived. */
  arrived: Promise<void>;
}

export class FakeBridge implements OrviBridge {
  readonly calls: BridgeCall[] = [];
  /** What the fake Discord client holds: the connection's app id and the last activity. */
  discord: { appId: string | null; activity: ActivityPayload | null } = {
    appId: null,
    activity: null,
  };
  /** Whether a Discord client runs; false while connected is a client that has quit. */
  discordRunning = true;
  systemStats: SystemStats = {
    cpuPercent: 12.5,
    ramUsedMb: 8123,
    ramTotalMb: 16384,
    ramPercent: 49.6,
    hostname: "desk",
    username: "ada",
  };
  /** What the shell says it runs on; unset like a shell that does not say. */
  platform?: "linux" | "windows";
  processes: string[] = [];
  windowTitles: Record<string, string | null> = {};
  pingMs: number | null = 42;
  http: (request: {
    method: string;
    url: string;
    headers: [string, string][];
    body: string | null;
  }) => FakeHttpResponse = () => ({ status: 404, statusText: "Not Found", body: "" });

  private readonly answers = new Map<string, FakeAnswer>();
  private readonly gates = new Map<string, Array<{ open: Promise<void>; arrive: () => void }>>();
  private readonly listeners = new Map<string, Set<(e: ShellEvent) => void>>();
  private readonly httpRequests = new Map<
    number,
    { url: string; response: FakeHttpResponse; chunks: string[] }
  >();
  private nextRid = 1;

  /** Makes this object window.__ORVI__ until uninstall(). */
  install(): this {
    window.__ORVI__ = this;
    return this;
  }

  uninstall(): void {
    if (window.__ORVI__ === this) delete window.__ORVI__;
  }

  /** Replaces the built-in answer of a command (or plugin operation). */
  answer(cmd: string, answer: (args: Record<string, unknown>) => unknown): this;
  answer(cmd: string, answer: unknown): this;
  answer(cmd: string, answer: FakeAnswer): this {
    this.answers.set(cmd, answer);
    return this;
  }

  /** Makes every later call of the command reject with this text. */
  reject(cmd: string, text: string): this {
    return this.answer(cmd, () => {
      throw text;
    });
  }

  /** Holds the next call of the command until release(); the call's answer is computed then. */
  hold(cmd: string): Gate {
    let release!: () => void;
    let arrive!: () => void;
    const open = new Promise<void>((resolve) => (release = resolve));
    const arrived = new Promise<void>((resolve) => (arrive = resolve));
    const queue = this.gates.get(cmd) ?? [];
    queue.push({ open, arrive });
    this.gates.set(cmd, queue);
    return { release, arrived };
  }

  /** Sends a native event to every listener of that name. */
  emit(event: string, payload: unknown = null): void {
    for (const handler of [...(this.listeners.get(event) ?? [])]) handler({ event, payload });
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  /** The names of the calls so far, in order. */
  commands(): string[] {
    return this.calls.map((c) => c.cmd);
  }

  callsOf(cmd: string): BridgeCall[] {
    return this.calls.filter((c) => c.cmd === cmd);
  }

  clearCalls(): void {
    this.calls.length = 0;
  }

  async invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    this.calls.push({ cmd, args });
    const gate = this.gates.get(cmd)?.shift();
    if (gate) {
      gate.arrive();
      await gate.open;
    } else {
      await Promise.resolve();
    }
    if (this.answers.has(cmd)) {
      const answer = this.answers.get(cmd);
      return typeof answer === "function" ? answer(args) : answer;
    }
    return this.builtIn(cmd, args);
  }

  async listen(event: string, handler: (e: ShellEvent) => void): Promise<UnlistenFn> {
    const set = this.listeners.get(event) ?? new Set();
    set.add(handler);
    this.listeners.set(event, set);
    return () => set.delete(handler);
  }

  private builtIn(cmd: string, args: Record<string, unknown>): unknown {
    const rejection = shellRejection(cmd, args, true);
    if (rejection) throw rejection;
    switch (cmd) {
      case "discord_connect":
        this.discord = { appId: null, activity: null };
        if (!this.discordRunning)
          throw "Could not reach Discord. Is the desktop app running? (Couldn't connect to the Discord IPC socket)";
        this.discord.appId = String(args.appId);
        return null;
      case "discord_disconnect":
        this.discord = { appId: null, activity: null };
        return null;
      case "discord_is_connected":
        // The held connection is looked at: one the client closed is dropped.
        if (this.discord.appId !== null && !this.discordRunning) {
          this.discord.appId = null;
          throw "Discord IPC error: Discord closed the connection";
        }
        return this.discord.appId !== null;
      case "discord_set_activity":
      case "discord_clear_activity":
        if (this.discord.appId === null) throw "Not connected to Discord";
        if (!this.discordRunning) {
          this.discord.appId = null;
          throw "Discord IPC error: Broken pipe";
        }
        this.discord.activity =
          cmd === "discord_set_activity" ? (args.payload as ActivityPayload) : null;
        return null;
      case "get_system_stats":
        return this.systemStats;
      case "get_processes":
        // As the native list: lower-cased, sorted, each name once.
        return [...new Set(this.processes.map((p) => p.toLowerCase()))].sort();
      case "get_window_title":
        return this.windowTitles[String(args.processName)] ?? null;
      case "get_ping_ms":
        return this.pingMs;
      case "quit_app":
      case "plugin:window|minimize":
      case "plugin:window|toggle_maximize":
      case "plugin:window|close":
      case "plugin:notification|notify":
      case "plugin:autostart|enable":
      case "plugin:autostart|disable":
        return null;
      case "plugin:window|is_maximized":
      case "plugin:autostart|is_enabled":
        return false;
      case "plugin:notification|is_permission_granted":
        return true;
      case "plugin:notification|request_permission":
        return "granted";
      case "plugin:updater|check":
        return null;
      case "plugin:process|restart":
        return new Promise(() => {});
      case "plugin:http|fetch":
        return this.httpFetch(args);
      case "plugin:http|fetch_send":
        return this.httpSend(Number(args.rid));
      case "plugin:http|fetch_read_body":
        return this.httpReadBody(Number(args.rid));
      case "plugin:http|fetch_cancel":
      case "plugin:http|fetch_cancel_body":
        this.httpRequests.delete(Number(args.rid));
        return null;
      default:
        throw shellRejection(cmd, args, false);
    }
  }

  private httpFetch(args: Record<string, unknown>): number {
    const url = String(args.url);
    const response = this.http({
      method: String(args.method),
      url,
      headers: args.headers as [string, string][],
      body: (args.body as string | null) ?? null,
    });
    const body = response.body ?? "";
    const chunks = (typeof body === "string" ? [body] : body).map((c) =>
      btoa(String.fromCharCode(...new TextEncoder().encode(c))),
    );
    const rid = this.nextRid++;
    this.httpRequests.set(rid, { url, response, chunks });
    return rid;
  }

  private httpSend(rid: number) {
    const request = this.httpRequests.get(rid);
    if (!request) throw "invalid resource id";
    const { status = 200, statusText = "", headers = [] } = request.response;
    return { status, statusText, url: request.url, headers, rid };
  }

  private httpReadBody(rid: number) {
    const request = this.httpRequests.get(rid);
    if (!request) throw "invalid resource id";
    const data = request.chunks.shift() ?? "";
    return { data, done: request.chunks.length === 0 };
  }
}

/** Installs a fresh fake bridge; call uninstall() (or installFakeBridge again) between cases. */
export function installFakeBridge(): FakeBridge {
  window.__ORVI__ = undefined;
  // A new shell: no process list of an earlier case serves this one.
  forgetProcessList();
  forgetProcessVariableUse();
  return new FakeBridge().install();
}
