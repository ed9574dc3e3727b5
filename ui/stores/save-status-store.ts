import { create } from "zustand";

export interface SaveStatusStore {
  /** Why the last write of a document failed, by its key; a key leaves when a write succeeds. */
  failedWrites: Record<string, string>;
  /** Why a document that could not be read was replaced without a copy; until dismissed. */
  setAsideFailure: string | null;
  dismissSetAsideFailure(): void;
}

// Held in memory only: it tells the user about the documents, it is not one of them.
export const useSaveStatusStore = create<SaveStatusStore>()((set) => ({
  failedWrites: {},
  setAsideFailure: null,
  dismissSetAsideFailure: () => set({ setAsideFailure: null }),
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
