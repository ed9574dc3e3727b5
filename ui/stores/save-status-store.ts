import { create } from "zustand";

/** What stops every write of this run, as the shell found it at start. */
export interface StorageProblem {
  reason: string;
  advice: string;
  /** The stored documents exist but could not be read: nothing is written over them. */
  unreadable: boolean;
}

export interface SaveStatusStore {
  /** Why the last write of a document failed, by its key; a key leaves when a write succeeds. */
  failedWrites: Record<string, string>;
  /** Why a document that could not be read was replaced without a copy; until dismissed. */
  setAsideFailure: string | null;
  /** Keys of stored documents that could not be loaded and are kept aside; until dismissed. */
  setAside: string[];
  storageProblem: StorageProblem | null;
  dismissSetAsideFailure(): void;
  dismissSetAside(): void;
}

// Held in memory only: it tells the user about the documents, it is not one of them.
export const useSaveStatusStore = create<SaveStatusStore>()((set) => ({
  failedWrites: {},
  setAsideFailure: null,
  setAside: [],
  storageProblem: null,
  dismissSetAsideFailure: () => set({ setAsideFailure: null }),
  dismissSetAside: () => set({ setAside: [] }),
}));

/** The user's words for why the storage refused a write. */
export function storageFailureReason(error: unknown): string {
  if (error instanceof DOMException && error.name === "QuotaExceededError")
    return "the storage is full";
  if (error instanceof Error && error.message) return error.message;
  return "the storage refused the write";
}

export function reportWrite(key: string, error?: unknown): void {
  const { failedWrites } = useSaveStatusStore.getState();
  if (error === undefined) {
    if (!(key in failedWrites)) return;
    const rest = Object.entries(failedWrites).filter(([failed]) => failed !== key);
    useSaveStatusStore.setState({ failedWrites: Object.fromEntries(rest) });
  } else {
    useSaveStatusStore.setState({
      failedWrites: { ...failedWrites, [key]: storageFailureReason(error) },
    });
  }
}

export function reportSetAsideFailure(error: unknown): void {
  useSaveStatusStore.setState({ setAsideFailure: storageFailureReason(error) });
}

export function reportSetAside(key: string): void {
  const { setAside } = useSaveStatusStore.getState();
  if (!setAside.includes(key)) useSaveStatusStore.setState({ setAside: [...setAside, key] });
}

export function reportStorageProblem(problem: StorageProblem): void {
  useSaveStatusStore.setState({ storageProblem: problem });
}

/** Whether the last change to the document under the key is on disk, as far as we can know. */
export function useDocumentSaved(key: string): boolean {
  return useSaveStatusStore((s) => s.storageProblem === null && !(key in s.failedWrites));
}
