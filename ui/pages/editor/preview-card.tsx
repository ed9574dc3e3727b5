import { Save } from "lucide-react";
import { TitledCard } from "../../components/glass-card";
import { StatusBadge } from "../../components/status-badge";
import type { Profile } from "../../model";
import { PresencePreview } from "../../preview/presence-preview";

export function PreviewCard({ profile }: { profile: Profile }) {
  return (
    <TitledCard
      title="Live preview"
      className="xl:sticky xl:top-8"
      aside={
        <StatusBadge>
          <Save className="size-[11px]" />
          autosaved
        </StatusBadge>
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
