import type { ReactNode } from "react";
import { CircleAlert, X } from "lucide-react";
import { buildSettings } from "../build-settings";
import { useSaveStatusStore } from "../stores";
import type { StorageFailure } from "../stores/save-status-store";

const documentNames: Record<string, string> = {
  "orvi.profiles": "profiles",
  "orvi.settings": "settings",
};

const namesOf = (keys: string[]) => keys.map((key) => documentNames[key] ?? key).join(" and ");

/** The user's words for why a write did not land. */
export function failureReason(failure: StorageFailure): string {
  switch (failure.problem) {
    case "full":
      return "the disk is full";
    case "read-only":
      return "the data folder is read-only";
    case "denied":
      return failure.detail
        ? `the data folder can't be written (${failure.detail})`
        : "the data folder can't be written";
    case "quota":
      return "the storage is full";
    case "unreachable":
      return "local storage can't be reached";
    case "refused":
      return failure.detail || "the storage refused the write";
  }
}

/** What the user can do about a data folder that takes no write this run. */
export function failureAdvice(failure: StorageFailure): string {
  if (failure.problem === "full")
    return `Free some space on the disk, then restart ${buildSettings.productName}.`;
  const folder =
    "folder" in failure && failure.folder ? `the folder ${failure.folder}` : "the data folder";
  return `Make ${folder} writable, then restart ${buildSettings.productName}.`;
}

const tones = {
  danger: ["border-danger-text/40 bg-danger-text/12", "text-danger-text"],
  warning: ["border-warning/40 bg-warning/12", "text-warning"],
} as const;

function Notice({
  tone,
  children,
  onDismiss,
}: {
  tone: keyof typeof tones;
  children: ReactNode;
  onDismiss?: () => void;
}) {
  const [box, icon] = tones[tone];
  return (
    <p className={`flex items-start gap-2 rounded-lg border px-3 py-2 text-sm ${box}`}>
      <CircleAlert className={`mt-0.5 size-4 shrink-0 ${icon}`} />
      <span className="flex-1">{children}</span>
      {onDismiss && (
        <button
          type="button"
          aria-label="Dismiss"
          onClick={onDismiss}
          className="no-drag shrink-0 rounded p-0.5 hover:bg-white/10"
        >
          <X className="size-3.5" />
        </button>
      )}
    </p>
  );
}

/** The lasting notices of storage trouble, above whatever page is shown. */
export function SaveNotice() {
  const failedWrites = useSaveStatusStore((s) => s.failedWrites);
  const setAsideFailure = useSaveStatusStore((s) => s.setAsideFailure);
  const setAside = useSaveStatusStore((s) => s.setAside);
  const problem = useSaveStatusStore((s) => s.storageProblem);
  const dismissSetAsideFailure = useSaveStatusStore((s) => s.dismissSetAsideFailure);
  const dismissSetAside = useSaveStatusStore((s) => s.dismissSetAside);
  // While the shell says nothing can be written, that one notice says it all.
  const failures = problem ? [] : Object.entries(failedWrites);
  if (
    !problem &&
    failures.length === 0 &&
    setAsideFailure === null &&
    !Object.keys(setAside).length
  )
    return null;

  const what = namesOf(failures.map(([key]) => key));
  const reasons = [...new Set(failures.map(([, failure]) => failureReason(failure)))].join("; ");
  const asideKeys = Object.keys(setAside);
  return (
    <div role="status" className="sticky top-0 z-10 space-y-2 px-8 pt-4">
      {problem?.unreadable && (
        <Notice tone="danger">
          Your saved profiles and settings couldn't be read: {failureReason(problem)}. They stay on
          disk as they are and nothing is written over them, so changes you make now won't be saved.{" "}
          {failureAdvice(problem)}
        </Notice>
      )}
      {problem && !problem.unreadable && (
        <Notice tone="danger">
          Changes to your profiles and settings aren't being saved: {failureReason(problem)}.{" "}
          {failureAdvice(problem)}
        </Notice>
      )}
      {failures.length > 0 && (
        <Notice tone="danger">
          Changes to your {what} aren't being saved: {reasons}. We'll try again at your next change.
        </Notice>
      )}
      {asideKeys.length > 0 && (
        <Notice tone="warning" onDismiss={dismissSetAside}>
          Your saved {namesOf(asideKeys)} couldn't be loaded, so {buildSettings.productName} started
          without them. The old text is kept aside under{" "}
          {asideKeys.map((k) => `“${setAside[k]}”`).join(" and ")} and nothing is written over it.
        </Notice>
      )}
      {setAsideFailure !== null && (
        <Notice tone="warning" onDismiss={dismissSetAsideFailure}>
          A saved document that couldn't be read was replaced without keeping a copy:{" "}
          {failureReason(setAsideFailure)}.
        </Notice>
      )}
    </div>
  );
}
