import { invokeShell, type ShellStorageReport } from "./shell-bridge";

/** Whether the data folder can take a write now (its flags and free room); `stored` is unset. */
export const dataFolderRoom = () =>
  invokeShell<Omit<ShellStorageReport, "stored">>("plugin:app|data_folder");
