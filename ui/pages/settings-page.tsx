import { useRef, useState, type ReactNode } from "react";
import { motion } from "motion/react";
import { Download, Power, RefreshCw } from "lucide-react";
import { Button } from "../components/button";
import { TitledCard } from "../components/glass-card";
import { Input } from "../components/input";
import { SelectField } from "../components/select-field";
import { SettingRow, SettingRowLayout } from "../components/setting-row";
import { StatusBadge } from "../components/status-badge";
import { mergeClassNames } from "../components/class-names";
import { quitApp } from "../bridge/commands";
import { loadAutostartService } from "../bridge/services";
import { errorText, isDesktopShell } from "../bridge/shell-bridge";
import { accentSwatches, platform, type AppSettings } from "../model";
import { appVersion } from "../runner/presence-runner";
import { checkForUpdate, type UpdateOffer } from "../runner/update-service";
import { useProfileStore, useSettingsStore } from "../stores";
import { PageHead } from "./page-head";
import { profileOptions } from "./profile-options";
import {
  runUpdateCheck,
  runUpdateInstall,
  updateStatusLine,
  type UpdateCardState,
} from "./update-card";

const themeOptions = [
  { value: "dark", label: "Dark" },
  { value: "light", label: "Light" },
];

const languageOptions = [
  { value: "en", label: "English" },
  { value: "mn", label: "Монгол" },
  { value: "de", label: "Deutsch" },
  { value: "es", label: "Español" },
];

export async function setAutostart(enabled: boolean): Promise<void> {
  if (!isDesktopShell()) return;
  const autostart = await loadAutostartService();
  await (enabled ? autostart.enable() : autostart.disable());
}

function SelectRow({
  title,
  subtitle,
  className,
  ...select
}: { title: string; subtitle: string; className: string } & Parameters<typeof SelectField>[0]) {
  return (
    <SettingRowLayout title={title} subtitle={subtitle}>
      <SelectField
        aria-label={title}
        className={mergeClassNames("shrink-0", className)}
        {...select}
      />
    </SettingRowLayout>
  );
}

function AppearanceCard({
  settings,
  update,
}: {
  settings: AppSettings;
  update: (patch: Partial<AppSettings>) => void;
}) {
  return (
    <TitledCard title="Appearance">
      <div className="space-y-4">
        <SelectRow
          title="Theme"
          subtitle="Dark is the way."
          className="w-32"
          options={themeOptions}
          value={settings.theme}
          onChange={(e) => update({ theme: e.target.value })}
        />
        <div>
          <div className="text-sm font-medium">Accent color</div>
          <div className="mt-2 flex flex-wrap items-center gap-2">
            {accentSwatches.map((colour) => (
              <button
                key={colour}
                type="button"
                aria-label={`Accent ${colour}`}
                aria-pressed={settings.accentColor === colour}
                onClick={() => update({ accentColor: colour })}
                className="no-drag size-7 rounded-full transition-transform hover:scale-110 focus-visible:outline-dashed focus-visible:outline-foreground focus-visible:outline-offset-[5px]"
                style={{
                  backgroundColor: colour,
                  // The mark: a gap in the page background, then a ring in the swatch's own colour.
                  boxShadow:
                    settings.accentColor === colour
                      ? `0 0 0 2px hsl(var(--background)), 0 0 0 4px ${colour}`
                      : undefined,
                }}
              />
            ))}
            <Input
              aria-label="Accent color"
              className="ml-1 w-28 font-mono"
              placeholder="#7c6cf6"
              value={settings.accentColor}
              onChange={(e) => update({ accentColor: e.target.value })}
            />
          </div>
        </div>
        <SelectRow
          title="Language"
          subtitle="Interface language."
          className="w-36"
          options={languageOptions}
          value={settings.language}
          onChange={(e) => update({ language: e.target.value })}
        />
      </div>
    </TitledCard>
  );
}

function BehaviourCard({
  settings,
  update,
}: {
  settings: AppSettings;
  update: (patch: Partial<AppSettings>) => void;
}) {
  const profiles = useProfileStore((s) => s.profiles);
  const [autostartError, setAutostartError] = useState("");
  const autoStartOptions = [{ value: "", label: "None" }, ...profileOptions(profiles)];
  const toggle = (
    title: string,
    subtitle: string,
    key: keyof AppSettings,
    change: (v: boolean) => void = (v) => update({ [key]: v }),
  ) => (
    <SettingRow
      title={title}
      subtitle={subtitle}
      checked={settings[key] === true}
      onChange={change}
    />
  );
  // The switch follows the system entry: it moves only once the shell has changed it.
  const changeAutostart = (v: boolean) => {
    setAutostartError("");
    if (!isDesktopShell()) return update({ launchOnStartup: v });
    setAutostart(v).then(
      () => useSettingsStore.getState().update({ launchOnStartup: v }),
      (reason: unknown) =>
        setAutostartError(`Couldn't change start at sign-in: ${errorText(reason)}.`),
    );
  };

  return (
    <TitledCard title="Behaviour">
      <div className="divide-y divide-border/60">
        {toggle(
          "Launch on startup",
          platform.texts.launchOnStartup,
          "launchOnStartup",
          changeAutostart,
        )}
        {autostartError && (
          <p role="alert" className="pb-2.5 text-sm text-danger-text">
            {autostartError}
          </p>
        )}
        {toggle("Auto connect", "Connect to Discord as soon as the app opens.", "autoConnect")}
        <SelectRow
          title="Auto-start profile"
          subtitle="Broadcast this profile on launch."
          className="w-44"
          options={autoStartOptions}
          value={settings.autoStartProfileId ?? ""}
          onChange={(e) => update({ autoStartProfileId: e.target.value || null })}
        />
        {toggle("Minimize to tray", "Closing the window keeps Orvi in the tray.", "minimizeToTray")}
        {toggle("Notifications", "Toast when profiles switch automatically.", "notifications")}
        {toggle("Auto update", "Check for a new version on launch.", "autoUpdate")}
      </div>
    </TitledCard>
  );
}

const toneClasses = {
  muted: "text-muted-foreground",
  success: "text-success-text",
  danger: "text-danger-text",
};

function UpdatesCard() {
  const [state, setState] = useState<UpdateCardState>({ kind: "idle" });
  const offer = useRef<UpdateOffer | null>(null);
  const busy = state.kind === "checking" || state.kind === "downloading";
  const status = updateStatusLine(state);

  const check = async () => {
    offer.current = null;
    offer.current = await runUpdateCheck(checkForUpdate, setState);
  };

  let bar: ReactNode = null;
  if (state.kind === "downloading" && state.percent >= 0) {
    bar = (
      <div
        className="mt-1.5 h-1.5 w-full overflow-hidden rounded-full bg-white/10"
        role="progressbar"
        aria-valuenow={state.percent}
      >
        <motion.div
          className="h-full rounded-full bg-accent"
          initial={false}
          animate={{ width: `${state.percent}%` }}
          transition={{ duration: 0.2 }}
        />
      </div>
    );
  }

  return (
    <TitledCard
      title="Updates"
      aside={
        <StatusBadge variant="muted" className="font-mono">
          v{appVersion}
        </StatusBadge>
      }
    >
      <div className="flex flex-wrap items-center gap-3">
        <Button variant="outline" disabled={busy} onClick={() => void check()}>
          <RefreshCw
            className={mergeClassNames("size-3.5", state.kind === "checking" && "animate-spin")}
          />
          {state.kind === "checking" ? "Checking…" : "Check for updates"}
        </Button>
        {state.kind === "available" && (
          <Button onClick={() => void runUpdateInstall(offer.current, setState)}>
            <Download className="size-3.5" />
            Install {state.version}
          </Button>
        )}
        {status && (
          <div className="w-full">
            <p className={mergeClassNames("text-sm", toneClasses[status.tone])} role="status">
              {status.text}
            </p>
            {bar}
          </div>
        )}
      </div>
    </TitledCard>
  );
}

export function SettingsPage() {
  const settings = useSettingsStore((s) => s.settings);
  const update = useSettingsStore((s) => s.update);
  return (
    <div className="space-y-5">
      <PageHead title="Settings" subtitle="Make Orvi look and behave the way you like." />
      <div className="grid grid-cols-1 gap-4 lg:grid-cols-2">
        <AppearanceCard settings={settings} update={update} />
        <BehaviourCard settings={settings} update={update} />
        <UpdatesCard />
      </div>
      {isDesktopShell() && (
        <Button variant="destructive" onClick={() => void quitApp()}>
          <Power className="size-3.5" />
          Quit app
        </Button>
      )}
    </div>
  );
}
