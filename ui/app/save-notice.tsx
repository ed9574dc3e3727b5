import { CircleAlert, X } from "lucide-react";
import { useSaveStatusStore } from "../stores";

const documentNames: Record<string, string> = {
  "orvi.profiles": "profiles",
  "orvi.settings": "settings",
};

/** The lasting notices of storage trouble, above whatever page is shown. */
export function SaveNotice() {
  const failedWrites = useSaveStatusStore((s) => s.failedWrites);
  const setAsideFailure = useSaveStatusStore((s) => s.setAsideFailure);
  const dismiss = useSaveStatusStore((s) => s.dismissSetAsideFailure);
  const failures = Object.entries(failedWrites);
  if (failures.length === 0 && setAsideFailure === null) return null;

  const what = failures.map(([key]) => documentNames[key] ?? key).join(" and ");
  const reasons = [...new Set(failures.map(([, reason]) => reason))].join("; ");
  return (
    <div role="status" className="sticky top-0 z-10 space-y-2 px-8 pt-4">
      {failures.length > 0 && (
        <p className="flex items-start gap-2 rounded-lg border border-danger-text/40 bg-danger-text/12 px-3 py-2 text-sm">
          <CircleAlert className="mt-0.5 size-4 shrink-0 text-danger-text" />
          <span>
            Changes to your {what} aren't being saved: {reasons}. We'll try again at your next
            change.
          </span>
        </p>
      )}
      {setAsideFailure !== null && (
        <p className="flex items-start gap-2 rounded-lg border border-warning/40 bg-warning/12 px-3 py-2 text-sm">
          <CircleAlert className="mt-0.5 size-4 shrink-0 text-warning" />
          <span className="flex-1">
            A saved document that couldn't be read was replaced without keeping a copy:{" "}
            {setAsideFailure}.
          </span>
          <button
            type="button"
            aria-label="Dismiss"
            onClick={dismiss}
            className="no-drag shrink-0 rounded p-0.5 hover:bg-white/10"
          >
            <X className="size-3.5" />
          </button>
        </p>
      )}
    </div>
  );
}
