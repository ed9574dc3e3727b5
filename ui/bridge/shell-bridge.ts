// The page side of the bridge object that the desktop shell puts into every page it serves.
import type { ShellEventName, UpdaterChannel } from "./event-names";

export interface ShellEvent<P = unknown> {
  event: string;
  payload: P;
}

export type UnlistenFn = () => void;

export interface OrviBridge {
  /** Resolves with the command's JSON result; rejects with its error text. */
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Resolves to a function that removes the listener. */
  listen(event: string, handler: (e: ShellEvent) => void): Promise<UnlistenFn>;
  /** How the shell draws: "software" on a software OpenGL driver. */
  readonly render?: "software" | "gpu";
  /** The operating system the shell runs on, given at the document's start. */
  readonly platform?: "linux" | "windows";
  /** What the shell found of the data folder at start, before the page's storage opened. */
  readonly storage?: ShellStorageReport;
}

export interface ShellStorageReport {
  /** Whether the data folder has the room the web view's storage needs (for a write asked about). */
  writable: boolean;
  /** Why not (facts: the page words them), with the folder; "denied" with the system's error text. */
  problem?: "full" | "read-only" | "denied";
  folder?: string;
  detail?: string;
  /** Whether the folder holds a non-empty page storage database. */
  stored: boolean;
}

declare global {
  interface Window {
    __ORVI__?: OrviBridge;
  }
}

// The one place the page reads the shell's global.
function foundBridge(): OrviBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__ORVI__;
}

/** True inside the desktop shell; asked anew at every call. */
export function isDesktopShell(): boolean {
  return foundBridge() !== undefined;
}

/** How the shell draws; nothing outside it or from an older shell. */
export function shellRender(): OrviBridge["render"] {
  return foundBridge()?.render;
}

/** What the shell found of the data folder at start; nothing outside it. */
export function shellStorageReport(): OrviBridge["storage"] {
  return foundBridge()?.storage;
}

/** The operating system the shell runs on; nothing outside it. */
export function shellPlatform(): OrviBridge["platform"] {
  return foundBridge()?.platform;
}

function bridge(): OrviBridge {
  const found = foundBridge();
  if (!found) throw new TypeError("The desktop shell's bridge is not available");
  return found;
}

/** Sends one command; outside the shell the promise rejects (the call itself never throws). */
export async function invokeShell<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return (await bridge().invoke(cmd, args)) as T;
}

export async function listenShell<P>(
  event: ShellEventName | UpdaterChannel,
  handler: (e: ShellEvent<P>) => void,
): Promise<UnlistenFn> {
  return bridge().listen(event, handler as (e: ShellEvent) => void);
}

/** The text of a rejection: the shell rejects with the command's error text itself. */
export function errorText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}
