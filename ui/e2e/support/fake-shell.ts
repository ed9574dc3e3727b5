// A stand-in for the desktop shell's bridge object `window.__ORVI__`, installed into the page
// before its scripts run. It answers as the shared stand-in core does (test/shell-core.ts),
// a macrotask after each call; every call is recorded for the test to read.
import type { Page } from "@playwright/test";
import { buildSettings } from "../../build-settings";
import {
  createShellCore,
  shellRejection,
  type ShellCoreHandler,
  type ShellCoreState,
  type ShellCoreUpdate,
} from "../../test/shell-core";

export { shellRejection };

export interface FakeHttpResponse {
  status: number;
  body: unknown; // serialised as JSON unless it is a string
  headers?: [string, string][];
}

export type FakeUpdate = ShellCoreUpdate;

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
  /** What the shell says about the program; the build settings unless given. */
  app?: { name: string; version: string; identifier: string };
}

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
}

/** What the page keeps under `window.__ORVI_FAKE__`. */
export interface FakeShellState extends ShellCoreState {
  calls: FakeCall[];
  emit(event: string, payload?: unknown): void;
  listenerCount(event: string): number;
}

/**
 * Puts the stand-in bridge and its state on `target` (the page's window). Runs inside the
 * page, so everything it needs is in this one function and its arguments.
 */
export function installFakeShell(
  options: FakeShellOptions,
  target: object,
  rejectCall: typeof shellRejection,
  createCore: typeof createShellCore = createShellCore,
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
    app: { name: "", version: "", identifier: "" },
    ...options,
  } as Required<FakeShellOptions>;
  const answers = options.http ?? {};
  const core = createCore(
    {
      ...o,
      http: ({ url }) => {
        const { status, body, headers } = answers[url] ?? {
          status: 404,
          body: { message: "404: Not Found" },
        };
        return {
          status,
          statusText: status < 300 ? "OK" : "Not Found",
          headers: headers ?? [["content-type", "application/json"]],
          body: typeof body === "string" ? body : JSON.stringify(body),
        };
      },
    },
    rejectCall,
  );

  const calls: FakeCall[] = [];
  const state: FakeShellState = Object.assign(core.state, {
    calls,
    emit: core.emit,
    listenerCount: core.listenerCount,
  });

  const bridge = {
    invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
      calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? {})) });
      return new Promise((resolve, reject) => {
        setTimeout(() => {
          try {
            Promise.resolve(core.answer(cmd, args ?? {})).then(resolve, reject);
          } catch (error) {
            reject(error);
          }
        });
      });
    },
    listen: (event: string, handler: ShellCoreHandler): Promise<() => void> =>
      Promise.resolve(core.listen(event, handler)),
  };

  if (options.render)
    Object.defineProperty(bridge, "render", { value: options.render, enumerable: true });
  Object.defineProperty(target, "__ORVI__", { value: Object.freeze(bridge), configurable: false });
  Object.defineProperty(target, "__ORVI_FAKE__", { value: state, configurable: false });
}

/** Installs the stand-in shell into every document the page loads from now on. */
export async function installShell(page: Page, options: FakeShellOptions = {}): Promise<FakeShell> {
  const install = `(${installFakeShell.toString()})`;
  const { productName: name, version, identifier } = buildSettings;
  const withApp = { app: { name, version, identifier }, ...options };
  await page.addInitScript({
    content: `${install}(${JSON.stringify(withApp)}, window, ${shellRejection.toString()}, ${createShellCore.toString()});`,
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
