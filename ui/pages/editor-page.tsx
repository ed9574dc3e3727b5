import { useState } from "react";
import { Play, Plus, Variable } from "lucide-react";
import { Button } from "../components/button";
import type { PresenceConfig, Profile } from "../model";
import { startProfile } from "../runner/presence-runner";
import { useProfileStore } from "../stores";
import { AssetsSection } from "./editor/assets-section";
import { ButtonsSection } from "./editor/buttons-section";
import { GeneralSection } from "./editor/general-section";
import { PartySection } from "./editor/party-section";
import { PreviewCard } from "./editor/preview-card";
import { RotationSection } from "./editor/rotation-section";
import { TimerSection } from "./editor/timer-section";
import { VariablesPanel } from "./editor/variables-panel";
import { PageHead } from "./page-head";

/** The edited profile: the one named by `editingId`, else the one added last. */
export function editedProfile(
  profiles: readonly Profile[],
  editingId: string | null,
): Profile | null {
  return profiles.find((p) => p.id === editingId) ?? profiles[0] ?? null;
}

function ProfileForm({ profile }: { profile: Profile }) {
  const update = useProfileStore((s) => s.update);
  const config = profile.config;
  const write = <K extends keyof PresenceConfig>(member: K, value: PresenceConfig[K]) =>
    update(profile.id, { config: { ...config, [member]: value } });
  const editor = <K extends keyof PresenceConfig>(member: K) => ({
    value: config[member],
    onChange: (value: PresenceConfig[K]) => write(member, value),
  });

  return (
    <div className="min-w-0 space-y-4">
      <GeneralSection
        name={profile.name}
        onRename={(name) => update(profile.id, { name })}
        config={config}
        write={write}
      />
      <AssetsSection {...editor("assets")} />
      <ButtonsSection {...editor("buttons")} />
      <div className="grid grid-cols-1 gap-4 lg:grid-cols-2">
        <TimerSection {...editor("timestamps")} />
        <PartySection {...editor("party")} />
      </div>
      <RotationSection idBase={profile.id} {...editor("animation")} />
    </div>
  );
}

export function EditorPage() {
  const profiles = useProfileStore((s) => s.profiles);
  const editingId = useProfileStore((s) => s.editingId);
  const add = useProfileStore((s) => s.add);
  const [variablesOpen, setVariablesOpen] = useState(false);
  const profile = editedProfile(profiles, editingId);

  if (!profile) {
    return (
      <div className="flex flex-col items-center gap-4 py-24 text-center">
        <p className="text-sm text-muted-foreground">
          Nothing to edit yet — create your first profile.
        </p>
        <Button onClick={() => add()}>
          <Plus className="size-4" />
          New profile
        </Button>
      </div>
    );
  }

  return (
    <div className="space-y-5">
      <PageHead title="Editor" subtitle="Changes save automatically and preview instantly.">
        <Button
          variant="outline"
          aria-expanded={variablesOpen}
          onClick={() => setVariablesOpen((open) => !open)}
        >
          <Variable className="size-4" />
          Variables
        </Button>
        <Button onClick={() => void startProfile(profile, "manual")}>
          <Play className="size-4" />
          Start this profile
        </Button>
      </PageHead>
      {variablesOpen && <VariablesPanel />}
      <div className="grid grid-cols-1 gap-4 xl:grid-cols-[minmax(0,1fr)_360px] xl:items-start">
        <ProfileForm key={profile.id} profile={profile} />
        <PreviewCard profile={profile} />
      </div>
    </div>
  );
}
