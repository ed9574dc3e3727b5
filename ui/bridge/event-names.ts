// The events the shell sends to the page, named once; tests/contracts/events.json lists the
// same names for the shell's side.
export const shellEvents = {
  trayPause: "tray:pause",
  trayResume: "tray:resume",
  traySwitchProfile: "tray:switch-profile",
  windowResized: "window:resized",
  downloadFailed: "download:failed",
} as const;

/** Why a download (a profile export) could not be saved: the file's name and the reason. */
export interface DownloadFailure {
  name: string;
  reason: string;
}

export type ShellEventName = (typeof shellEvents)[keyof typeof shellEvents];

/** The channel one update download reports on: the page names it, the shell echoes it. */
export type UpdaterChannel = `updater:download-${number}`;
export const updaterChannel = (n: number): UpdaterChannel => `updater:download-${n}`;
