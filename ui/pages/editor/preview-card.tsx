import { Save, TriangleAlert } from "lucide-react";
import { TitledCard } from "../../components/glass-card";
import { StatusBadge } from "../../components/status-badge";
import type { Profile } from "../../model";
import { PresencePreview } from "../../preview/presence-preview";
import { profilesStorageKey } from "../../stores";
import { useDocumentSaved } from "../../stores/save-status-store";

export function PreviewCard({ profile }: { profile: Profile }) {
  const saved = useDocumentSaved(profilesStorageKey);
  return (
    <TitledCard
      title="Live preview"
      className="xl:sticky xl:top-8"
      aside={
        saved ? (
          <StatusBadge>
            <Save className="size-[11px]" />
            autosaved
          </StatusBadge>
        ) : (
          <StatusBadge variant="warning">
            <TriangleAlert className="size-[11px]" />
            not saved
          </StatusBadge>
        )
      }
    >
      <div className="flex justify-center">
        <PresencePreview profile={profile} />
      </div>
      <p className="mt-3 text-center text-[11px] text-muted-foreground">
        Exactly how your presence renders in Discord.
      </p>
    </TitledCard>
  );
}
