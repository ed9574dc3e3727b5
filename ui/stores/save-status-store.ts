import { create } from "zustand";
import type { ShellStorageReport } from "../bridge/shell-bridge";

/**
 * Why a write did not land, as facts; the notice (app/save-notice.tsx) words them. The
 * shell's problems with the data folder, or what the web view's storage did.
 */
export type StorageFailure =
  | (Required<Pick<ShellStorageReport, "problem">> & Pick<ShellStorageReport, "folder" | "detail">)
  | { problem: "quota" | "unreachable" }
  | { problem: "refused"; detail?: string };

/** What stops every write of this run, as the shell found it at start. */
export type StorageProblem = StorageFailure & {
  /** The stored documents exist but could not be read: nothing is written over them. */
  unreadable: boolean;
};

export interface SaveStatusStore {
  /** Why the last write of a document failed, by its key; a key leaves when a write succeeds. */
  failedWrites: Record<string, StorageFailure>;
  /** Why a document that could not be read was replaced without a copy; until dismissed. */
  setAsideFailure: StorageFailure | null;
  /** Keys of stored documents that could not be loaded, each with the key of its copy; until dismissed. */
  setAside: Record<string, string>;
  storageProblem: StorageProblem | null;
  dismissSetAsideFailure(): void;
  dismissSetAside(): void;
}

// Held in memory only: it tells the user about the documents, it is not one of them.
export const useSaveStatusStore = create<SaveStatusStore>()((set) => ({
  failedWrites: {},
  setAsideFailure: null,
  setAside: {},
  storageProblem: null,
  dismissSetAsideFailure: () => set({ setAsideFailure: null }),
  dismissSetAside: () => set({ setAside: {} }),
}));

/** What a refused storage call tells of itself. */
export function failureOf(error: unknown): StorageFailure {
  if (error instanceof DOMException && error.name === "QuotaExceededError")
    return { problem: "quota" };
  return { problem: "refused", detail: error instanceof Error ? error.message : undefined };
}

/** The outcome of a document's write: landed (no failure), or why not. */
export function reportWrite(key: string, failure?: StorageFailure): void {
  const { failedWrites } = useSaveStatusStore.getState();
  if (failure === undefined) {
    if (!(key in failedWrites)) return;
    const rest = Object.entries(failedWrites).filter(([failed]) => failed !== key);
    useSaveStatusStore.setState({ failedWrites: Object.fromEntries(rest) });
  } else {
    useSaveStatusStore.setState({ failedWrites: { ...failedWrites, [key]: failure } });
  }
}

export function reportSetAsideFailure(failure: StorageFailure): void {
  useSaveStatusStore.setState({ setAsideFailure: failure });
}

export function reportSetAside(key: string, asideKey: string): void {
  const { setAside } = useSaveStatusStore.getState();
  useSaveStatusStore.setState({ setAside: { ...setAside, [key]: asideKey } });
}

export function reportStorageProblem(problem: StorageProblem): void {
  useSaveStatusStore.setState({ storageProblem: problem });
}

/** Whether the last change to the document under the key is on disk, as far as we can know. */
export function useDocumentSaved(key: string): boolean {
  return useSaveStatusStore((s) => s.storageProblem === null && !(key in s.failedWrites));
}
