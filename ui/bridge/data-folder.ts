import { invokeShell, type ShellStorageReport } from "./shell-bridge";

/**
 * Whether the data folder has room now for the web view to store a text of `length` UTF-16
 * units (as JavaScript counts a string), its log's overhead included; `stored` is unset.
 */
export const dataFolderRoom = (length: number) =>
  invokeShell<Omit<ShellStorageReport, "stored">>("plugin:app|data_folder", { length });
