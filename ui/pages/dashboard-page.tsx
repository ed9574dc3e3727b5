import type { ReactNode } from "react";
import { motion } from "motion/react";
import { Activity, CirclePause, CirclePlay, CircleStop, Plug } from "lucide-react";
import { Button } from "../components/button";
import { CardHeader, CardTitle, GlassCard } from "../components/glass-card";
import { PresencePreview } from "../preview/presence-preview";
import { StatusBadge } from "../components/status-badge";
import { RunStateDot, runStateLabel } from "../components/run-state";
import type { Profile } from "../model";
import {
  pausePresence,
  resumePresence,
  startProfile,
  stopPresence,
} from "../runner/presence-runner";
import { useProfileStore, useRunStateStore, useUiStore } from "../stores";
import { PageHead } from "./page-head";

/** The profile the Start button starts: the favourite added last, else the profile added last. */
export function startTarget(profiles: readonly Profile[]): Profile | null {
  return profiles.find((p) => p.favorite) ?? profiles[0] ?? null;
}

function DashboardCard({
  index,
  testId,
  children,
}: {
  index: number;
  testId?: string;
  children: ReactNode;
}) {
  return (
    <motion.div
      data-testid={testId}
      initial={{ opacity: 0, y: 10 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ duration: 0.25, delay: 0.05 * index }}
    >
      <GlassCard className="h-full">{children}</GlassCard>
    </motion.div>
  );
}

function StopButton() {
  return (
    <Button size="sm" variant="destructive" onClick={() => void stopPresence()}>
      <CircleStop className="size-3.5" />
      Stop
    </Button>
  );
}

function RpcStatusCard() {
  const runState = useRunStateStore((s) => s.runState);
  const error = useRunStateStore((s) => s.error);
  const profiles = useProfileStore((s) => s.profiles);
  const target = startTarget(profiles);

  return (
    <>
      <CardHeader>
        <CardTitle>RPC Status</CardTitle>
        <Activity className="size-[15px] text-muted-foreground" aria-hidden />
      </CardHeader>
      <div className="flex items-center gap-3">
        <RunStateDot state={runState} className="size-3" />
        <span className="text-2xl font-semibold">{runStateLabel(runState)}</span>
      </div>
      {error && <p className="mt-2 text-xs text-danger-text">{error}</p>}
      <div className="mt-4 flex flex-wrap gap-2">
        {runState === "running" && (
          <>
            <Button size="sm" variant="secondary" onClick={() => void pausePresence()}>
              <CirclePause className="size-3.5" />
              Pause
            </Button>
            <StopButton />
          </>
        )}
        {runState === "paused" && (
          <>
            <Button size="sm" onClick={() => void resumePresence()}>
              <CirclePlay className="size-3.5" />
              Resume
            </Button>
            <StopButton />
          </>
        )}
        {(runState === "stopped" || runState === "error") && (
          <Button
            size="sm"
            className="max-w-full"
            disabled={!target}
            onClick={() => target && void startProfile(target, "manual")}
          >
            <CirclePlay className="size-3.5 shrink-0" />
            {target ? (
              <>
                {/* A long name gives way; the icon and the word stay. */}
                <span className="flex min-w-0">
                  <span className="shrink-0 whitespace-pre">Start </span>
                  <span className="truncate">&quot;{target.name}&quot;</span>
                </span>
              </>
            ) : (
              "No profiles yet"
            )}
          </Button>
        )}
      </div>
    </>
  );
}

function ConnectionCard() {
  const connectedAppId = useRunStateStore((s) => s.connectedAppId);
  const source = useRunStateStore((s) => s.automationSource);

  return (
    <>
      <CardHeader>
        <CardTitle>Discord Connection</CardTitle>
        <Plug className="size-[15px] text-muted-foreground" aria-hidden />
      </CardHeader>
      {connectedAppId ? (
        <div className="space-y-1">
          <div className="text-2xl font-semibold">Connected</div>
          <div className="truncate font-mono text-xs text-muted-foreground">
            App {connectedAppId}
          </div>
          {(source === "process" || source === "scheduler") && (
            <StatusBadge>via {source}</StatusBadge>
          )}
        </div>
      ) : (
        <div className="space-y-1">
          <div className="text-2xl font-semibold text-muted-foreground">Idle</div>
          <div className="text-xs text-muted-foreground">
            Start a profile to connect to Discord.
          </div>
        </div>
      )}
    </>
  );
}

// When the run last failed: nothing is broadcast from then on, so the card's clock stands
// there (kept outside the card, which a page change remounts).
let failedAt: number | null = null;
useRunStateStore.subscribe((now, before) => {
  if (now.runState === "error" && before.runState !== "error") failedAt = Date.now();
});

function LiveCard() {
  const { runState, runningProfileId, startedAt, pausedAt } = useRunStateStore();
  const frozenAt = runState === "error" ? failedAt : pausedAt;
  const live = useProfileStore((s) => s.profiles.find((p) => p.id === runningProfileId) ?? null);
  const navigate = useUiStore((s) => s.navigate);

  let title = "Nothing live yet";
  let badge: ReactNode = (
    <Button size="sm" variant="outline" onClick={() => navigate("profiles")}>
      Choose a profile
    </Button>
  );
  if (live) {
    // After a failed send the run still names its profile, but nothing is broadcast any more.
    const phase =
      runState === "running" ? "Live now" : runState === "paused" ? "Paused" : "Not broadcasting";
    title = `${phase} — ${live.name}`;
    badge =
      runState === "running" ? (
        <StatusBadge variant="success">broadcasting</StatusBadge>
      ) : runState === "paused" ? (
        <StatusBadge variant="warning">paused</StatusBadge>
      ) : (
        <StatusBadge variant="danger">error</StatusBadge>
      );
  }

  return (
    <>
      <CardHeader className="gap-3">
        <CardTitle className="min-w-0 truncate">{title}</CardTitle>
        {badge}
      </CardHeader>
      <div className="flex justify-center">
        {live ? (
          <PresencePreview
            profile={live}
            {...(startedAt !== null && { startedAt })}
            {...(frozenAt !== null && { frozenAt })}
          />
        ) : (
          <p className="py-8 text-center text-sm text-muted-foreground">
            Start a profile and your live presence appears here, exactly as Discord shows it.
          </p>
        )}
      </div>
    </>
  );
}

export function DashboardPage() {
  return (
    <div className="space-y-5">
      <PageHead title="Dashboard" subtitle="Your live presence at a glance." />
      <div className="grid grid-cols-1 gap-4 lg:grid-cols-2">
        <DashboardCard index={0}>
          <RpcStatusCard />
        </DashboardCard>
        <DashboardCard index={1}>
          <ConnectionCard />
        </DashboardCard>
      </div>
      <DashboardCard index={3} testId="live-card">
        <LiveCard />
      </DashboardCard>
    </div>
  );
}
