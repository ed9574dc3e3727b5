import { buildSettings } from "../build-settings";
import {
  loadNotificationService,
  loadProcessService,
  loadUpdaterService,
} from "../bridge/services";
import { isDesktopShell } from "../bridge/shell-bridge";
import type { Update } from "../bridge/updater";

export interface UpdateOffer {
  version: string;
  /** Release notes; empty when the manifest has none. */
  notes: string;
  /** Downloads, installs and relaunches; progress is 0–100, or −1 while the size is unknown. */
  install(onProgress: (percent: number) => void): Promise<void>;
}

async function installUpdate(update: Update, onProgress: (percent: number) => void): Promise<void> {
  let total = 0;
  let received = 0;
  await update.downloadAndInstall((event) => {
    switch (event.event) {
      case "Started":
        total = event.data.contentLength ?? 0;
        onProgress(0);
        break;
      case "Progress":
        received += event.data.chunkLength;
        onProgress(total > 0 ? Math.min(100, (received / total) * 100) : -1);
        break;
      case "Finished":
        onProgress(100);
        break;
    }
  });
  const { relaunch } = await loadProcessService();
  await relaunch();
}

/** Null outside the desktop shell or when no newer version is published; rejects when the check fails. */
export async function checkForUpdate(): Promise<UpdateOffer | null> {
  if (!isDesktopShell()) return null;
  const { check } = await loadUpdaterService();
  const update = await check();
  if (update === null) return null;
  return {
    version: update.version,
    notes: update.body ?? "",
    install: (onProgress) => installUpdate(update, onProgress),
  };
}

export async function checkForUpdateQuietly(): Promise<UpdateOffer | null> {
  try {
    return await checkForUpdate();
  } catch {
    return null;
  }
}

/** The launch-time check: a desktop notification when an update is published. Never rejects. */
export async function notifyUpdateAtLaunch(notificationsOn: boolean): Promise<void> {
  const offer = await checkForUpdateQuietly();
  if (!offer || !notificationsOn) return;
  try {
    const notification = await loadNotificationService();
    let permitted = await notification.isPermissionGranted();
    if (!permitted) permitted = (await notification.requestPermission()) === "granted";
    if (!permitted) return;
    await notification.sendNotification({
      title: `${buildSettings.productName} update available`,
      body: `Version ${offer.version} is ready to install — open Settings.`,
    });
  } catch {
    // Nothing in the interface reports a failed launch-time notice.
  }
}
