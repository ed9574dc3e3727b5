// A stand-in for the desktop shell's bridge object: records every call and answers as the
// shared stand-in core does (test/shell-core.ts), a microtask after each call; a case can
// replace an answer, make a command reject or hold a call.
import type { OrviBridge, ShellEvent, UnlistenFn } from "../bridge/shell-bridge";
import type { ActivityPayload, SystemStats } from "../bridge/commands";
import { buildSettings } from "../build-settings";
import { forgetProcessList } from "../runner/process-list";
import { forgetVariableUse } from "../runner/variables";
import {
  createShellCore,
  shellRejection,
  type ShellCoreHttpRequest,
  type ShellCoreOptions,
} from "./shell-core";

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
  http: (request: ShellCoreHttpRequest) => FakeHttpResponse = () => ({
    status: 404,
    statusText: "Not Found",
    body: "",
  });

  private readonly answers = new Map<string, FakeAnswer>();
  private readonly gates = new Map<string, Array<{ open: Promise<void>; arrive: () => void }>>();
  private readonly core = createShellCore(liveOptions(this), shellRejection);

  /** What the fake Discord client holds: the connection's app id and the last activity. */
  get discord(): { appId: string | null; activity: ActivityPayload | null } {
    return this.core.state.discord as { appId: string | null; activity: ActivityPayload | null };
  }

  /** Whether a Discord client runs; false while connected is a client that has quit. */
  get discordRunning(): boolean {
    return this.core.state.discord.running;
  }

  set discordRunning(running: boolean) {
    this.core.state.discord.running = running;
  }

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
    this.core.emit(event, payload);
  }

  listenerCount(event: string): number {
    return this.core.listenerCount(event);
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
    return this.core.answer(cmd, args);
  }

  async listen(event: string, handler: (e: ShellEvent) => void): Promise<UnlistenFn> {
    return this.core.listen(event, handler);
  }
}

// The core reads the bridge's fields at every call, so a case may change them at any time.
function liveOptions(bridge: FakeBridge): ShellCoreOptions {
  return {
    discordRunning: true,
    get processes() {
      return bridge.processes;
    },
    get windowTitles() {
      return bridge.windowTitles;
    },
    get pingMs() {
      return bridge.pingMs;
    },
    get systemStats() {
      return bridge.systemStats;
    },
    maximized: false,
    update: null,
    autostartEnabled: false,
    app: {
      name: buildSettings.productName,
      version: buildSettings.version,
      identifier: buildSettings.identifier,
    },
    http: (request) => {
      const { status = 200, statusText = "", headers = [], body = "" } = bridge.http(request);
      return { status, statusText, headers, body };
    },
  };
}

/** Installs a fresh fake bridge; call uninstall() (or installFakeBridge again) between cases. */
export function installFakeBridge(): FakeBridge {
  window.__ORVI__ = undefined;
  // A new shell: no process list of an earlier case serves this one.
  forgetProcessList();
  forgetVariableUse();
  return new FakeBridge().install();
}
