// What differs between the platforms the program runs on: process names, the Spotify window,
// the quick-add chips and the texts that name the operating system.
import { shellPlatform } from "../bridge/shell-bridge";
import { buildSettings } from "../build-settings";

export type PlatformName = "windows" | "linux";

export interface QuickAddRow {
  name: string;
  process: string;
}

export interface PlatformTable {
  name: PlatformName;
  /** The name `get_processes` lists for the Spotify client, and the name its window is asked by. */
  spotify: { process: string; windowName: string };
  /** Lower-case process name → the game's display name. */
  knownGames: Readonly<Record<string, string>>;
  processQuickAdd: readonly QuickAddRow[];
  processPlaceholder: string;
  texts: { launchOnStartup: string; usernameVariable: string };
  /** Whether a rule's process name names one of the running names. */
  ruleMatches(processName: string, running: readonly string[]): boolean;
}

const windowsGames: Readonly<Record<string, string>> = {
  "cs2.exe": "Counter-Strike 2",
  "dota2.exe": "Dota 2",
  "valorant.exe": "VALORANT",
  "valorant-win64-shipping.exe": "VALORANT",
  "rocketleague.exe": "Rocket League",
  "gta5.exe": "GTA V",
  "rust.exe": "Rust",
  "eldenring.exe": "Elden Ring",
  "r5apex.exe": "Apex Legends",
  "fortniteclient-win64-shipping.exe": "Fortnite",
};

export const windowsPlatform: PlatformTable = {
  name: "windows",
  spotify: { process: "spotify.exe", windowName: "Spotify.exe" },
  knownGames: windowsGames,
  processQuickAdd: [
    { name: "VS Code", process: "code.exe" },
    { name: "Google Chrome", process: "chrome.exe" },
    { name: "Spotify", process: "spotify.exe" },
    { name: "Steam", process: "steam.exe" },
    { name: "Counter-Strike 2", process: "cs2.exe" },
    { name: "Valorant", process: "valorant-win64-shipping.exe" },
    { name: "Discord", process: "discord.exe" },
  ],
  processPlaceholder: "app.exe",
  texts: {
    launchOnStartup: `Start ${buildSettings.productName} with Windows.`,
    usernameVariable: "Windows username",
  },
  ruleMatches: (processName, running) => running.includes(processName.toLowerCase()),
};

// Wine and Proton list a Windows game under its own ".exe" name, so the Windows rows stay;
// the native Linux builds run without the suffix.
export const linuxPlatform: PlatformTable = {
  name: "linux",
  spotify: { process: "spotify", windowName: "spotify" },
  knownGames: { ...windowsGames, cs2: "Counter-Strike 2", dota2: "Dota 2" },
  processQuickAdd: [
    { name: "VS Code", process: "code" },
    { name: "Google Chrome", process: "chrome" },
    { name: "Spotify", process: "spotify" },
    { name: "Steam", process: "steam" },
    { name: "Counter-Strike 2", process: "cs2" },
    { name: "Valorant", process: "valorant-win64-shipping.exe" },
    { name: "Discord", process: "discord" },
  ],
  processPlaceholder: "firefox",
  texts: {
    launchOnStartup: `Start ${buildSettings.productName} when you sign in.`,
    usernameVariable: "Your user name",
  },
  // A rule made on Windows ("code.exe") keeps working for the Linux build ("code").
  ruleMatches: (processName, running) => {
    const name = processName.toLowerCase();
    const bare = name.endsWith(".exe") ? name.slice(0, -4) : "";
    return running.includes(name) || (bare !== "" && running.includes(bare));
  },
};

/** The table for what the shell says it runs on; anything else (no shell) is Windows. */
export function platformFor(answer: unknown): PlatformTable {
  return answer === "linux" ? linuxPlatform : windowsPlatform;
}

/** Chosen once, when the interface loads: the shell's bridge exists from the document's start. */
export const platform: PlatformTable = platformFor(shellPlatform());
