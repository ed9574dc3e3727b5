import { updaterChannel } from "./event-names";
import { invokeShell, listenShell } from "./shell-bridge";

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data?: unknown };

interface UpdateRecord {
  rid: number;
  version: string;
  currentVersion: string;
  body: string | null;
  date: string | null;
}

let nextChannel = 0;

export class Update {
  readonly rid: number;
  readonly version: string;
  readonly currentVersion: string;
  /** Release notes, or null when the manifest has none. */
  readonly body: string | null;
  readonly date: string | null;

  constructor(record: UpdateRecord) {
    this.rid = record.rid;
    this.version = record.version;
    this.currentVersion = record.currentVersion;
    this.body = record.body ?? null;
    this.date = record.date ?? null;
  }

  /** Downloads, verifies and installs; progress events arrive in order on a channel of its own. */
  async downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void> {
    const channel = updaterChannel(++nextChannel);
    const unlisten = await listenShell<DownloadEvent>(channel, (e) => onEvent(e.payload));
    try {
      await invokeShell<null>("plugin:updater|download_and_install", { rid: this.rid, channel });
    } finally {
      unlisten();
    }
  }
}

export async function check(): Promise<Update | null> {
  const record = await invokeShell<UpdateRecord | null>("plugin:updater|check");
  return record === null ? null : new Update(record);
}
