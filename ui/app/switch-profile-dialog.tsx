import { Play } from "lucide-react";
import { ModalDialog } from "../components/modal-dialog";
import { StatusBadge } from "../components/status-badge";
import { startProfile } from "../runner/presence-runner";
import { sortAndFilterProfiles, useProfileStore, useRunStateStore, useUiStore } from "../stores";

export function SwitchProfileDialog() {
  const open = useUiStore((s) => s.switcherOpen);
  const setSwitcherOpen = useUiStore((s) => s.setSwitcherOpen);
  const profiles = useProfileStore((s) => s.profiles);
  const runningProfileId = useRunStateStore((s) => s.runningProfileId);
  const rows = sortAndFilterProfiles(profiles, "");

  return (
    <ModalDialog
      open={open}
      onOpenChange={setSwitcherOpen}
      title="Switch profile"
      description="Pick the presence to broadcast."
    >
      <div className="-m-1 flex max-h-[19rem] flex-col gap-1.5 overflow-y-auto p-1 pr-2">
        {rows.length === 0 && (
          <p className="py-6 text-center text-sm text-muted-foreground">No profiles yet.</p>
        )}
        {rows.map((profile) => (
          <button
            key={profile.id}
            type="button"
            onClick={() => {
              void startProfile(profile, "manual");
              setSwitcherOpen(false);
            }}
            className="flex w-full items-center justify-between gap-3 rounded-lg border border-border/60 bg-muted/30 px-3 py-2.5 text-left transition-colors hover:border-accent/40 hover:bg-muted/60"
          >
            <span className="min-w-0">
              <span className="block truncate text-sm font-medium">{profile.name}</span>
              <span className="block truncate text-xs text-muted-foreground">
                {profile.config.details || "Empty presence"}
              </span>
            </span>
            {profile.id === runningProfileId ? (
              <StatusBadge variant="success">live</StatusBadge>
            ) : (
              <Play aria-hidden className="size-3.5 shrink-0 text-muted-foreground" />
            )}
          </button>
        ))}
      </div>
    </ModalDialog>
  );
}
