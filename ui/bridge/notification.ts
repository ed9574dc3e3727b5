import { invokeShell } from "./shell-bridge";

/**
 * Whether desktop notifications may be shown: the page's own permission when it is decided,
 * otherwise the shell's answer.
 */
export async function isPermissionGranted(): Promise<boolean> {
  const pagePermission = typeof Notification === "undefined" ? "default" : Notification.permission;
  if (pagePermission !== "default") return pagePermission === "granted";
  return invokeShell<boolean>("plugin:notification|is_permission_granted");
}

export function requestPermission(): Promise<NotificationPermission> {
  return invokeShell<NotificationPermission>("plugin:notification|request_permission");
}

export function sendNotification(options: { title: string; body: string }): Promise<void> {
  return invokeShell<void>("plugin:notification|notify", {
    title: options.title,
    body: options.body,
  });
}
