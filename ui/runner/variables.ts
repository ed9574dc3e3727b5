import { getPingMs, getProcesses, getSystemStats, getWindowTitle } from "../bridge/commands";
import { isDesktopShell } from "../bridge/shell-bridge";
import { platform } from "../model/platform";

export const variableNames = [
  "time",
  "date",
  "ram",
  "cpu",
  "username",
  "computer",
  "spotify.song",
  "spotify.artist",
  "steam.game",
  "fps",
  "ping",
] as const;

export type VariableName = (typeof variableNames)[number];
export type VariableValues = Record<VariableName, string>;

/** The one shared set of values, changed in place by the refresh and read when substituting. */
export const variableValues: VariableValues = Object.fromEntries(variableNames.map((n) => [n, ""])) as VariableValues;

export const variableRefreshMs = 5000;

export const knownGames = platform.knownGames;

export interface VariableDefinition {
  token: string;
  description: string;
}

export const variableCatalog: readonly VariableDefinition[] = [
  { token: "{time}", description: "Current time" },
  { token: "{date}", description: "Current date" },
  { token: "{ram}", description: "RAM usage" },
  { token: "{cpu}", description: "CPU usage" },
  { token: "{username}", description: platform.texts.usernameVariable },
  { token: "{computer}", description: "Computer name" },
  { token: "{spotify.song}", description: "Spotify song" },
  { token: "{spotify.artist}", description: "Spotify artist" },
  { token: "{steam.game}", description: "Running Steam game" },
  { token: "{fps}", description: "Game FPS" },
  { token: "{ping}", description: "Ping to Discord" },
];

const tokenPattern = /\{([A-Za-z.]+)\}/g;

/** Replaces {name} tokens of the eleven variables; anything else stays as written. */
export function substituteVariables(text: string): string {
  if (!text.includes("{")) return text;
  return text.replace(tokenPattern, (token, name: string) =>
    Object.hasOwn(variableValues, name) ? variableValues[name as VariableName] : token,
  );
}

/** MiB used as GB with one decimal, a tie rounding up (256 MiB gives 0.3 GB). */
export function formatRamGb(ramUsedMb: number): string {
  const tenths = Math.floor((ramUsedMb * 10) / 1024 + 0.5);
  return `${Math.floor(tenths / 10)}.${tenths % 10} GB`;
}

export function formatCpuPercent(cpuPercent: number | null): string {
  return `${Math.floor((cpuPercent ?? 0) + 0.5)}%`;
}

/** Spotify's window title "Artist - Song - More" as artist and song. */
export function splitSpotifyTitle(title: string | null): { artist: string; song: string } {
  if (!title || !title.includes(" - ")) return { artist: "", song: "" };
  const [artist, ...song] = title.split(" - ");
  return { artist: artist.trim(), song: song.join(" - ").trim() };
}

export function refreshClockVariables(now = new Date()): void {
  variableValues.time = now.toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" });
  variableValues.date = now.toLocaleDateString(undefined, { year: "numeric", month: "short", day: "numeric" });
}

export async function refreshSystemVariables(): Promise<void> {
  if (!isDesktopShell()) return;
  let stats, ping, processes;
  try {
    [stats, ping, processes] = await Promise.all([getSystemStats(), getPingMs(), getProcesses()]);
  } catch {
    return;
  }
  variableValues.cpu = formatCpuPercent(stats.cpuPercent);
  variableValues.ram = formatRamGb(stats.ramUsedMb);
  variableValues.username = stats.username;
  variableValues.computer = stats.hostname;
  variableValues.ping = ping === null ? "" : `${ping}ms`;

  const game = processes.find((name) => Object.hasOwn(knownGames, name));
  variableValues["steam.game"] = game === undefined ? "" : knownGames[game];
  variableValues.fps = variableValues["steam.game"] ? "60+" : "";

  let spotify = { artist: "", song: "" };
  if (platform.ruleMatches(platform.spotify.process, processes)) {
    try {
      spotify = splitSpotifyTitle(await getWindowTitle(platform.spotify.windowName));
    } catch {
      return;
    }
  }
  variableValues["spotify.artist"] = spotify.artist;
  variableValues["spotify.song"] = spotify.song;
}

let refreshTimer: ReturnType<typeof setInterval> | undefined;

function refreshCycle(): void {
  refreshClockVariables();
  void refreshSystemVariables();
}

/** Starts the refresh once per program run; later calls do nothing. */
export function startVariableRefresh(): void {
  if (refreshTimer !== undefined) return;
  refreshCycle();
  refreshTimer = setInterval(refreshCycle, variableRefreshMs);
}
