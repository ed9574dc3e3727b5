import { useId, useState, type ComponentProps, type ReactNode } from "react";
import { motion } from "motion/react";
import { Play, Plus, Save, Trash2, Variable } from "lucide-react";
import { Button } from "../components/button";
import { FieldLabel } from "../components/field-label";
import { CardHeader, CardTitle, GlassCard } from "../components/glass-card";
import { Input } from "../components/input";
import { PresencePreview } from "../preview/presence-preview";
import { SelectField, type SelectOption } from "../components/select-field";
import { StatusBadge } from "../components/status-badge";
import { ToggleSwitch } from "../components/toggle-switch";
import type { PresenceConfig, Profile, TimestampMode } from "../model";
import { startProfile } from "../runner/presence-runner";
import { variableCatalog } from "../runner/variables";
import { useProfileStore } from "../stores";
import { PageHead } from "./page-head";

export const timestampModeOptions: readonly { value: TimestampMode; label: string }[] = [
  { value: "none", label: "None" },
  { value: "elapsed", label: "Elapsed (since start)" },
  { value: "countdown", label: "Countdown (to end time)" },
  { value: "customStart", label: "Custom start time" },
  { value: "customEnd", label: "Custom end time" },
];

const intervalOptions: readonly SelectOption[] = [
  { value: "5", label: "Every 5 seconds" },
  { value: "10", label: "Every 10 seconds" },
  { value: "30", label: "Every 30 seconds" },
];

export const buttonLabelMaxLength = 32;

// The model holds whole numbers of at least 1; the native side takes signed 32-bit ones.
export function partyNumber(fieldValue: string): number {
  const n = Math.floor(Number(fieldValue) || 0);
  return Math.min(2_147_483_647, Math.max(1, n));
}

/** The edited profile: the one named by `editingId`, else the one added last. */
export function editedProfile(
  profiles: readonly Profile[],
  editingId: string | null,
): Profile | null {
  return profiles.find((p) => p.id === editingId) ?? profiles[0] ?? null;
}

function Field({ label, ...input }: { label: string } & ComponentProps<"input">) {
  const id = useId();
  return (
    <div className="space-y-1.5">
      <FieldLabel htmlFor={id}>{label}</FieldLabel>
      <Input id={id} {...input} />
    </div>
  );
}

// A section whose title may carry an on/off switch at the right.
function Section({
  title,
  switchedOn,
  onSwitch,
  children,
}: {
  title: string;
  switchedOn?: boolean;
  onSwitch?: (on: boolean) => void;
  children: ReactNode;
}) {
  return (
    <GlassCard>
      <CardHeader>
        <CardTitle>{title}</CardTitle>
        {onSwitch && (
          <ToggleSwitch
            aria-label={title}
            checked={switchedOn === true}
            onCheckedChange={onSwitch}
          />
        )}
      </CardHeader>
      {children}
    </GlassCard>
  );
}

function VariablesPanel() {
  const copy = (token: string) => {
    try {
      navigator.clipboard.writeText(token).catch(() => {});
    } catch {
      // No clipboard in this context: nothing to report.
    }
  };
  return (
    <motion.div
      initial={{ opacity: 0, y: -6 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ duration: 0.2 }}
    >
      <GlassCard>
        <p className="mb-3 text-xs text-muted-foreground">
          Drop these into any text field — they refresh automatically while live.
        </p>
        <div className="flex flex-wrap gap-2">
          {variableCatalog.map((row) => (
            <StatusBadge
              key={row.token}
              variant="muted"
              role="button"
              tabIndex={0}
              title={row.description}
              className="cursor-pointer font-mono transition-colors hover:bg-accent/15 hover:text-accent"
              onClick={() => copy(row.token)}
              onKeyDown={(event) => {
                if (event.key === "Enter" || event.key === " ") copy(row.token);
              }}
            >
              {row.token}
            </StatusBadge>
          ))}
        </div>
      </GlassCard>
    </motion.div>
  );
}

function ProfileForm({ profile }: { profile: Profile }) {
  const update = useProfileStore((s) => s.update);
  const config = profile.config;
  const write = <K extends keyof PresenceConfig>(member: K, value: PresenceConfig[K]) =>
    update(profile.id, { config: { ...config, [member]: value } });
  const writeAsset = (field: keyof PresenceConfig["assets"], text: string) =>
    write("assets", { ...config.assets, [field]: text });
  const writeButton = (index: number, field: "label" | "url", text: string) =>
    write(
      "buttons",
      [0, 1].map((i) => {
        const button = { label: config.buttons[i]?.label ?? "", url: config.buttons[i]?.url ?? "" };
        return i === index ? { ...button, [field]: text } : button;
      }),
    );
  const writeTimes = (patch: Partial<PresenceConfig["timestamps"]>) =>
    write("timestamps", { ...config.timestamps, ...patch });
  const writeParty = (patch: Partial<PresenceConfig["party"]>) =>
    write("party", { ...config.party, ...patch });
  const writeAnimation = (patch: Partial<PresenceConfig["animation"]>) =>
    write("animation", { ...config.animation, ...patch });

  const { mode, customStart, customEnd } = config.timestamps;
  const { party, animation } = config;
  const interval = String(animation.intervalSeconds);
  const intervals = intervalOptions.some((o) => o.value === interval)
    ? intervalOptions
    : [...intervalOptions, { value: interval, label: `Every ${interval} seconds` }];

  return (
    <div className="min-w-0 space-y-4">
      <Section title="General">
        <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
          <Field
            label="Profile name"
            placeholder="My presence"
            value={profile.name}
            onChange={(e) => update(profile.id, { name: e.target.value })}
          />
          <Field
            label="Details (first line)"
            placeholder="Editing my custom status"
            value={config.details}
            onChange={(e) => write("details", e.target.value)}
          />
          <Field
            label="State (second line)"
            placeholder="{time} · {spotify.song}"
            value={config.state}
            onChange={(e) => write("state", e.target.value)}
          />
        </div>
      </Section>

      <Section title="Assets">
        <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
          {(
            [
              ["largeImage", "Large image key", "asset key or URL"],
              ["largeText", "Large image text", "Tooltip on hover"],
              ["smallImage", "Small image key", "corner badge"],
              ["smallText", "Small image text", "Badge tooltip"],
            ] as const
          ).map(([field, label, placeholder]) => (
            <Field
              key={field}
              label={label}
              placeholder={placeholder}
              value={config.assets[field]}
              onChange={(e) => writeAsset(field, e.target.value)}
            />
          ))}
        </div>
      </Section>

      <Section title="Buttons">
        <div className="space-y-3">
          {[0, 1].map((index) => (
            <div key={index} className="grid grid-cols-1 gap-3 sm:grid-cols-2">
              <Field
                label={`Button ${index + 1} label`}
                placeholder={index === 0 ? "Visit my page" : "Optional"}
                maxLength={buttonLabelMaxLength}
                value={config.buttons[index]?.label ?? ""}
                onChange={(e) => writeButton(index, "label", e.target.value)}
              />
              <Field
                label={`Button ${index + 1} URL`}
                placeholder="https://…"
                value={config.buttons[index]?.url ?? ""}
                onChange={(e) => writeButton(index, "url", e.target.value)}
              />
            </div>
          ))}
        </div>
      </Section>

      <div className="grid grid-cols-1 gap-4 lg:grid-cols-2">
        <Section title="Timestamps">
          <div className="space-y-3">
            <SelectField
              aria-label="Timer"
              options={timestampModeOptions}
              value={mode}
              onChange={(e) => writeTimes({ mode: e.target.value as TimestampMode })}
            />
            {mode === "customStart" && (
              <Field
                label="Start time"
                type="datetime-local"
                value={customStart ?? ""}
                onChange={(e) => writeTimes({ customStart: e.target.value || null })}
              />
            )}
            {(mode === "countdown" || mode === "customEnd") && (
              <Field
                label="End time"
                type="datetime-local"
                value={customEnd ?? ""}
                onChange={(e) => writeTimes({ customEnd: e.target.value || null })}
              />
            )}
          </div>
        </Section>

        <Section
          title="Party"
          switchedOn={party.enabled}
          onSwitch={(enabled) => writeParty({ enabled })}
        >
          <div className="grid grid-cols-2 gap-3">
            {(
              [
                ["size", "Party size"],
                ["max", "Party max"],
              ] as const
            ).map(([member, label]) => (
              <Field
                key={member}
                label={label}
                type="number"
                min={1}
                disabled={!party.enabled}
                value={party[member]}
                onChange={(e) => writeParty({ [member]: partyNumber(e.target.value) })}
              />
            ))}
          </div>
        </Section>
      </div>

      <Section
        title="Image rotation"
        switchedOn={animation.enabled}
        onSwitch={(enabled) => writeAnimation({ enabled })}
      >
        <div className="space-y-3">
          <div className="flex items-center gap-3">
            <FieldLabel htmlFor={`${profile.id}-interval`}>Interval</FieldLabel>
            <SelectField
              id={`${profile.id}-interval`}
              className="w-40 min-w-fit"
              options={intervals}
              disabled={!animation.enabled}
              value={interval}
              onChange={(e) => writeAnimation({ intervalSeconds: Number(e.target.value) })}
            />
          </div>
          {animation.frames.map((frame, index) => (
            <div key={index} className="flex items-center gap-2">
              <Input
                placeholder={`Frame ${index + 1} asset key`}
                disabled={!animation.enabled}
                value={frame.image ?? ""}
                onChange={(e) =>
                  writeAnimation({
                    frames: animation.frames.map((f, i) =>
                      i === index ? { ...f, image: e.target.value } : f,
                    ),
                  })
                }
              />
              <Button
                size="icon"
                variant="ghost"
                aria-label="Remove frame"
                className="shrink-0 hover:text-[#f87171]"
                onClick={() =>
                  writeAnimation({ frames: animation.frames.filter((_, i) => i !== index) })
                }
              >
                <Trash2 className="size-3.5" />
              </Button>
            </div>
          ))}
          <Button
            size="sm"
            variant="outline"
            disabled={!animation.enabled}
            onClick={() => writeAnimation({ frames: [...animation.frames, { image: "" }] })}
          >
            <Plus className="size-3.5" />
            Add frame
          </Button>
        </div>
      </Section>
    </div>
  );
}

function PreviewCard({ profile }: { profile: Profile }) {
  return (
    <GlassCard className="xl:sticky xl:top-8">
      <CardHeader>
        <CardTitle>Live preview</CardTitle>
        <StatusBadge>
          <Save className="size-[11px]" />
          autosaved
        </StatusBadge>
      </CardHeader>
      <div className="flex justify-center">
        <PresencePreview profile={profile} />
      </div>
      <p className="mt-3 text-center text-[11px] text-muted-foreground">
        Exactly how your presence renders in Discord.
      </p>
    </GlassCard>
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
