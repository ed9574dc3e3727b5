import { invokeShell } from "./shell-bridge";

export interface ActivityButton {
  label: string;
  url: string;
}

/** The argument of discord_set_activity; every key but buttons is null when not set. */
export interface ActivityPayload {
  details: string | null;
  state: string | null;
  largeImage: string | null;
  largeText: string | null;
  smallImage: string | null;
  smallText: string | null;
  buttons: ActivityButton[];
  startTimestamp: number | null;
  endTimestamp: number | null;
  partySize: number | null;
  partyMax: number | null;
}

export interface SystemStats {
  cpuPercent: number | null;
  ramUsedMb: number;
  ramTotalMb: number;
  ramPercent: number;
  hostname: string;
  username: string;
}

// One wrapper per own command; results and rejections pass through unchanged.
export const discordConnect = (appId: string) => invokeShell<null>("discord_connect", { appId });
export const discordSetActivity = (payload: ActivityPayload) =>
  invokeShell<null>("discord_set_activity", { payload });
export const discordClearActivity = () => invokeShell<null>("discord_clear_activity");
export const discordDisconnect = () => invokeShell<null>("discord_disconnect");
export const discordIsConnected = () => invokeShell<boolean>("discord_is_connected");
export const getSystemStats = () => invokeShell<SystemStats>("get_system_stats");
export const getProcesses = () => invokeShell<string[]>("get_processes");
export const getWindowTitle = (processName: string) =>
  invokeShell<string | null>("get_window_title", { processName });
export const getPingMs = () => invokeShell<number | null>("get_ping_ms");
export const quitApp = () => invokeShell<null>("quit_app");
