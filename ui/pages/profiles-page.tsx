import { memo, useCallback, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { AnimatePresence, motion } from "motion/react";
import { Copy, Download, Pencil, Play, Plus, Search, Star, Upload } from "lucide-react";
import { Button } from "../components/button";
import { DeleteButton } from "../components/delete-button";
import { GlassCard } from "../components/glass-card";
import { Input } from "../components/input";
import { StatusBadge } from "../components/status-badge";
import { useArrivals, useWindowedRows } from "../components/windowed-list";
import { mergeClassNames } from "../components/class-names";
import {
  exportFileName,
  exportProfileJson,
  maxProfileFileBytes,
  tooLargeMessage,
  type Profile,
} from "../model";
import { useShellSubscription } from "../app/use-shell-subscription";
import { shellEvents, type DownloadFailure } from "../bridge/event-names";
import { loadEventsService } from "../bridge/services";
import { startProfile } from "../runner/presence-runner";
import { sortAndFilterProfiles, useProfileStore, useRunStateStore, useUiStore } from "../stores";
import { PageHead } from "./page-head";

export function profileCountText(count: number): string {
  return `${count} profile${count === 1 ? "" : "s"}`;
}

/** Reads and imports one picked file; answers the message to show ("" on success). */
export async function importProfileFile(
  file: Blob,
  importFromJson: (text: string) => unknown,
): Promise<string> {
  // Refused unread: reading a file of many megabytes would stall the window for nothing.
  if (file.size > maxProfileFileBytes) return tooLargeMessage;
  try {
    const text = (await file.text()).replace(/^\uFEFF/, "");
    importFromJson(text);
    return "";
  } catch (failure) {
    const hasMessage = failure instanceof Error || failure instanceof DOMException;
    return (hasMessage && failure.message) || "Import failed.";
  }
}

/** What the page says when the shell could not save an export. */
export const exportFailedMessage = ({ name, reason }: DownloadFailure): string =>
  `Couldn't export ${name}: ${reason}.`;

export function downloadProfileExport(profile: Profile): void {
  const blob = new Blob([exportProfileJson(profile)], { type: "application/json" });
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  const name = exportFileName(profile.name);
  // The desktop shell saves under the name in the fragment: the web view's own choice of
  // name drops a leading dot.
  link.href = `${url}#save-as=${encodeURIComponent(name)}`;
  link.download = name;
  link.click();
  URL.revokeObjectURL(url);
}

const ProfileCard = memo(function ProfileCard({
  profile,
  live,
}: {
  profile: Profile;
  live: boolean;
}) {
  const toggleFavorite = useProfileStore((s) => s.toggleFavorite);
  const duplicate = useProfileStore((s) => s.duplicate);
  const remove = useProfileStore((s) => s.remove);
  const setEditing = useProfileStore((s) => s.setEditing);
  const navigate = useUiStore((s) => s.navigate);
  const summary = profile.config.details || profile.config.state || "Empty presence";

  return (
    <GlassCard
      className={mergeClassNames(
        "group flex h-full flex-col gap-4",
        live && "ring-1 ring-success/50",
      )}
      data-profile-id={profile.id}
    >
      <div className="flex items-start justify-between gap-3">
        <div className="min-w-0">
          <div className="flex items-center gap-2">
            <span className="truncate font-semibold">{profile.name}</span>
            {live && <StatusBadge variant="success">live</StatusBadge>}
          </div>
          <div className="truncate text-xs text-muted-foreground">{summary}</div>
        </div>
        <button
          type="button"
          aria-label="Favorite"
          aria-pressed={profile.favorite}
          onClick={() => toggleFavorite(profile.id)}
          className="group/star no-drag shrink-0 rounded-md p-1 transition-colors focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
        >
          <Star
            className={mergeClassNames(
              "size-4",
              profile.favorite
                ? "fill-warning text-warning"
                : "text-muted-foreground/40 group-hover/star:text-muted-foreground",
            )}
          />
        </button>
      </div>
      <div className="mt-auto flex items-center gap-2">
        <Button size="sm" onClick={() => void startProfile(profile, "manual")}>
          <Play className="size-3.5" />
          Start
        </Button>
        <Button
          size="sm"
          variant="secondary"
          onClick={() => {
            setEditing(profile.id);
            navigate("editor");
          }}
        >
          <Pencil className="size-3.5" />
          Edit
        </Button>
        <div className="ml-auto flex items-center opacity-0 transition-opacity group-hover:opacity-100 focus-within:opacity-100">
          <Button
            size="icon"
            variant="ghost"
            aria-label="Duplicate"
            onClick={() => duplicate(profile.id)}
          >
            <Copy className="size-3.5" />
          </Button>
          <Button
            size="icon"
            variant="ghost"
            aria-label="Export"
            onClick={() => downloadProfileExport(profile)}
          >
            <Download className="size-3.5" />
          </Button>
          <DeleteButton label="Delete" onClick={() => remove(profile.id)} />
        </div>
      </div>
    </GlassCard>
  );
});

// Two columns from the window width of Tailwind's md breakpoint on.
const twoColumns = "(min-width: 768px)";
const subscribeColumns = (changed: () => void) => {
  const query = window.matchMedia(twoColumns);
  query.addEventListener("change", changed);
  return () => query.removeEventListener("change", changed);
};
const columnCount = () => (window.matchMedia(twoColumns).matches ? 2 : 1);

const cardGap = 12;
const cardMotion = (id: string) => ({
  hidden: { opacity: 0, scale: 0.97 },
  shown: { opacity: 1, scale: 1 },
  // Only a card whose profile is gone fades out; one scrolled or searched away goes at once.
  gone: (present: ReadonlySet<string>) =>
    present.has(id) ? { opacity: 0, transition: { duration: 0 } } : { opacity: 0, scale: 0.97 },
});

/** The cards in rows of one or two, only those on the screen rendered. */
function ProfileGrid({
  visible,
  ids,
  runningProfileId,
}: {
  visible: readonly Profile[];
  ids: readonly string[];
  runningProfileId: string | null;
}) {
  const columns = useSyncExternalStore(subscribeColumns, columnCount);
  const { rows, listProps, measure, offset } = useWindowedRows({
    count: Math.ceil(visible.length / columns),
    estimateSize: 134,
    gap: cardGap,
  });
  const { arrived, present } = useArrivals(ids);
  const width = columns === 1 ? "100%" : `calc(50% - ${cardGap / 2}px)`;
  return (
    <div {...listProps}>
      <AnimatePresence initial={false} custom={present}>
        {rows.flatMap((row) =>
          visible.slice(row.index * columns, (row.index + 1) * columns).map((profile, lane) => (
            <motion.div
              key={profile.id}
              layout="position"
              data-row={row.index}
              data-index={lane === 0 ? row.index : undefined}
              ref={lane === 0 ? measure : undefined}
              style={{
                position: "absolute",
                top: offset(row.start),
                left: lane === 0 ? 0 : `calc(50% + ${cardGap / 2}px)`,
                width,
              }}
              variants={cardMotion(profile.id)}
              initial={arrived(profile.id) ? "hidden" : false}
              animate="shown"
              exit="gone"
              transition={{ duration: 0.15 }}
            >
              <ProfileCard profile={profile} live={profile.id === runningProfileId} />
            </motion.div>
          )),
        )}
      </AnimatePresence>
    </div>
  );
}

export function ProfilesPage() {
  const profiles = useProfileStore((s) => s.profiles);
  const add = useProfileStore((s) => s.add);
  const importFromJson = useProfileStore((s) => s.importFromJson);
  const runningProfileId = useRunStateStore((s) => s.runningProfileId);
  const navigate = useUiStore((s) => s.navigate);
  const [search, setSearch] = useState("");
  const [importMessage, setImportMessage] = useState("");
  const fileInput = useRef<HTMLInputElement>(null);
  // An export the shell could not save says why, where the import's message shows.
  const listenExportFailures = useCallback(
    async () =>
      (await loadEventsService()).listen<DownloadFailure>(shellEvents.downloadFailed, (e) =>
        setImportMessage(exportFailedMessage(e.payload)),
      ),
    [],
  );
  useShellSubscription(listenExportFailures);

  const visible = useMemo(() => sortAndFilterProfiles(profiles, search), [profiles, search]);
  const ids = useMemo(() => profiles.map((p) => p.id), [profiles]);

  const onFilePicked = async (input: HTMLInputElement) => {
    const file = input.files?.[0];
    input.value = "";
    if (!file) return;
    setImportMessage("");
    setImportMessage(await importProfileFile(file, importFromJson));
  };

  return (
    <div className="space-y-5">
      <PageHead title="Profiles" subtitle={profileCountText(profiles.length)}>
        <Button variant="outline" onClick={() => fileInput.current?.click()}>
          <Upload className="size-4" />
          Import
        </Button>
        <Button
          onClick={() => {
            add();
            navigate("editor");
          }}
        >
          <Plus className="size-4" />
          New profile
        </Button>
        <input
          ref={fileInput}
          type="file"
          accept=".json"
          className="hidden"
          data-testid="import-file"
          onChange={(event) => void onFilePicked(event.currentTarget)}
        />
      </PageHead>

      <div>
        <div className="relative">
          <Search className="pointer-events-none absolute left-3 top-1/2 size-3.5 -translate-y-1/2 text-muted-foreground" />
          <Input
            value={search}
            onChange={(event) => setSearch(event.target.value)}
            placeholder="Search profiles…"
            aria-label="Search profiles"
            className="pl-9"
          />
        </div>
        {importMessage && <p className="mt-2 text-sm text-danger-text">{importMessage}</p>}
      </div>

      {visible.length === 0 ? (
        <GlassCard className="text-center text-sm text-muted-foreground">
          {search
            ? "No profiles match your search."
            : "No profiles yet — create one or grab a template from the Library."}
        </GlassCard>
      ) : (
        <ProfileGrid visible={visible} ids={ids} runningProfileId={runningProfileId} />
      )}
    </div>
  );
}
