import { getPingMs, getSystemStats, getWindowTitle, type SystemStats } from "../bridge/commands";
import { isDesktopShell } from "../bridge/shell-bridge";
import { platform } from "../model/platform";
import { repeatEvery } from "../stores/second-clock";
import {
  useVariableStore,
  variableNames,
  variableSources,
  variableTable,
  type VariableName,
  type VariableSource,
  type VariableValues,
} from "../stores/variable-store";
import { sharedProcessList } from "./process-list";

export { variableNames, type VariableName, type VariableValues };

const variables = () => useVariableStore.getState();

/** The current values, as the refresh (or a text's first use of the clock) last wrote them. */
export const readVariableValues = (): VariableValues =>
  clockOnDemand ? { ...variables().values, ...clockOnDemand } : variables().values;

export const setVariableValues = (patch: Partial<VariableValues>): void =>
  variables().setValues(patch);

export const variableRefreshMs = 5000;

export const knownGames = platform.knownGames;

export interface VariableDefinition {
  token: string;
  description: string;
}

export const variableCatalog: readonly VariableDefinition[] = variableTable.map((v) => ({
  token: `{${v.name}}`,
  description: v.description,
}));

const tokenPattern = /\{([A-Za-z.]+)\}/g;

type ClockName = "time" | "date";
type ClockValues = Pick<VariableValues, ClockName>;

const isClockName = (name: string): name is ClockName => name === "time" || name === "date";

/** The native sources, and the clock: formatting a time loads the engine's calendar data. */
type UseSource = VariableSource | "clock";

const unusedSources = (): Record<UseSource, number> => ({
  stats: Number.NEGATIVE_INFINITY,
  ping: Number.NEGATIVE_INFINITY,
  processes: Number.NEGATIVE_INFINITY,
  clock: Number.NEGATIVE_INFINITY,
});

// When a substituted text last used a value of each source. No view reads it, so it is noted
// here on every substitution rather than by a store update.
let usedAt = unusedSources();

// Nobody needs a native look (a process scan, a ping, the system figures) while no text uses
// its values: a source is asked only when a substituted text used one within the last period.
export function sourceInUse(source: UseSource, now = Date.now()): boolean {
  return now - usedAt[source] <= variableRefreshMs;
}

/** Forgets that any text used a value (a new shell in a test starts from a program start). */
export function forgetVariableUse(): void {
  usedAt = unusedSources();
  clockOnDemand = undefined;
}

function noteUse(source: VariableSource): void {
  const wasInUse = sourceInUse(source);
  usedAt[source] = Date.now();
  // Back in use after a pause: fetch now rather than at the next cycle.
  if (!wasInUse && isDesktopShell()) queueMicrotask(() => void refreshSource[source]());
}

// The refresh writes the clock only while a text uses it. The first use after a pause formats
// it here instead, held outside the store until the next cycle: substitution runs while React
// renders, where a store update does not belong, and an empty time must never be sent.
let clockOnDemand: ClockValues | undefined;

function clockValue(values: VariableValues, name: ClockName): string {
  usedAt.clock = Date.now();
  if (values[name] !== "") return values[name];
  clockOnDemand ??= formatClock(new Date());
  return clockOnDemand[name];
}

/** Replaces {name} tokens of the eleven variables; anything else stays as written. */
export function substituteVariables(text: string): string {
  if (!text.includes("{")) return text;
  const values = variables().values;
  return text.replace(tokenPattern, (token, name: string) => {
    if (!Object.hasOwn(values, name)) return token;
    if (isClockName(name)) return clockValue(values, name);
    const source = variableSources[name as VariableName];
    if (source) noteUse(source);
    return values[name as VariableName];
  });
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

// Made on first use, then kept: building a formatter costs far more than formatting with it,
// and the refresh formats every five seconds while a text shows the clock.
let clockFormats: { time: Intl.DateTimeFormat; date: Intl.DateTimeFormat } | undefined;

function formatClock(now: Date): ClockValues {
  clockFormats ??= {
    time: new Intl.DateTimeFormat(undefined, { hour: "2-digit", minute: "2-digit" }),
    date: new Intl.DateTimeFormat(undefined, { year: "numeric", month: "short", day: "numeric" }),
  };
  return { time: clockFormats.time.format(now), date: clockFormats.date.format(now) };
}

/** The clock's part of a cycle: formatted while a text uses it, emptied (never stale) while not. */
export function refreshClockVariables(now = new Date()): void {
  clockOnDemand = undefined;
  if (sourceInUse("clock")) return setVariableValues(formatClock(now));
  // An unused clock already emptied is left as it is: a store write every cycle for nothing.
  const { time, date } = variables().values;
  if (time !== "" || date !== "") setVariableValues({ time: "", date: "" });
}

// A cycle takes a list fetched by another reader only when that one is this fresh.
const ownCycleListAgeMs = variableRefreshMs / 2;

const statsValues = (stats: SystemStats): Partial<VariableValues> => ({
  cpu: formatCpuPercent(stats.cpuPercent),
  ram: formatRamGb(stats.ramUsedMb),
  username: stats.username,
  computer: stats.hostname,
});

const pingValue = (ping: number | null): Partial<VariableValues> => ({
  ping: ping === null ? "" : `${ping}ms`,
});

// A source no text uses is not asked, and its values stay as last fetched: emptying them would
// show or send an empty value wherever a text takes one up again before its fetch lands (a
// card shown again, a paused card drawn anew). A start fetches what its texts use first.
export async function refreshSystemVariables(): Promise<void> {
  if (!isDesktopShell()) return;
  const unused = Promise.resolve(undefined);
  let stats, ping, processes;
  try {
    [stats, ping, processes] = await Promise.all([
      sourceInUse("stats") ? getSystemStats() : unused,
      sourceInUse("ping") ? getPingMs() : unused,
      sourceInUse("processes") ? sharedProcessList(ownCycleListAgeMs) : unused,
    ]);
  } catch {
    return;
  }
  setVariableValues({
    ...(stats === undefined ? {} : statsValues(stats)),
    ...(ping === undefined ? {} : pingValue(ping)),
  });
  if (processes !== undefined) await setProcessVariables(processes);
}

/** The sources (and the clock) whose values these texts use. */
export function sourcesUsedBy(texts: readonly string[]): Set<UseSource> {
  const used = new Set<UseSource>();
  for (const text of texts) {
    for (const [, name] of text.matchAll(tokenPattern)) {
      if (isClockName(name)) used.add("clock");
      const source = Object.hasOwn(variableSources, name)
        ? variableSources[name as VariableName]
        : undefined;
      if (source) used.add(source);
    }
  }
  return used;
}

/**
 * Fetches now every value these texts use (system figures, ping, processes, the clock), so
 * that a start's first payload carries them all, waiting at most `limitMs`: a slow or failed
 * fetch leaves its values as they are. Each source counts as in use from here.
 */
export async function refreshVariablesFor(
  texts: readonly string[],
  limitMs: number,
): Promise<void> {
  const used = sourcesUsedBy(texts);
  const now = Date.now();
  if (used.has("clock")) {
    usedAt.clock = now;
    clockOnDemand = undefined;
    setVariableValues(formatClock(new Date(now)));
  }
  if (!isDesktopShell()) return;
  const fetches = (["stats", "ping", "processes"] as const)
    .filter((source) => used.has(source))
    .map((source) => {
      usedAt[source] = now;
      return refreshSource[source]();
    });
  if (fetches.length === 0) return;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<void>((resolve) => (timer = setTimeout(resolve, limitMs)));
  await Promise.race([Promise.all(fetches), limit]);
  clearTimeout(timer);
}

async function refreshProcessVariables(): Promise<void> {
  let processes;
  try {
    processes = await sharedProcessList(ownCycleListAgeMs);
  } catch {
    return;
  }
  await setProcessVariables(processes);
}

// One source fetched on its own; a rejected fetch leaves its values as they were.
const fetchInto =
  <T>(fetch: () => Promise<T>, toValues: (answer: T) => Partial<VariableValues>) =>
  async (): Promise<void> => {
    let answer: T;
    try {
      answer = await fetch();
    } catch {
      return;
    }
    setVariableValues(toValues(answer));
  };

const refreshSource: Record<VariableSource, () => Promise<void>> = {
  stats: fetchInto(getSystemStats, statsValues),
  ping: fetchInto(getPingMs, pingValue),
  processes: refreshProcessVariables,
};

async function setProcessVariables(processes: readonly string[]): Promise<void> {
  const found = processes.find((name) => Object.hasOwn(knownGames, name));
  const game = found === undefined ? "" : knownGames[found];
  setVariableValues({ "steam.game": game, fps: game ? "60+" : "" });

  let spotify = { artist: "", song: "" };
  if (platform.ruleMatches(platform.spotify.process, processes)) {
    try {
      spotify = splitSpotifyTitle(await getWindowTitle(platform.spotify.windowName));
    } catch {
      return;
    }
  }
  setVariableValues({ "spotify.artist": spotify.artist, "spotify.song": spotify.song });
}

function refreshCycle(): void {
  refreshClockVariables();
  void refreshSystemVariables();
}

/** Starts the refresh once per program run; later calls do nothing. */
export function startVariableRefresh(): void {
  if (variables().stopRefresh) return;
  refreshCycle();
  useVariableStore.setState({ stopRefresh: repeatEvery(variableRefreshMs, refreshCycle) });
}
