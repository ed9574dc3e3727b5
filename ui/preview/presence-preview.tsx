import { Gamepad2, ImageIcon } from "lucide-react";
import { motion } from "motion/react";
import { Fragment, memo, useState, type ReactNode } from "react";
import { useApplicationName, useAssetImageUrl } from "../discord/discord-lookup";
import type { PresenceButton, Profile } from "../model/types";
import { resolveApplicationId } from "../runner/presence-runner";
import { substituteVariables } from "../runner/variables";
import { useVariableStore } from "../stores/variable-store";
import {
  partySuffix,
  previewButtons,
  previewLargeImageKey,
  previewTimerText,
  previewTitle,
} from "./preview-rules";
import { useClock } from "./use-clock";

export interface PresencePreviewProps {
  profile: Profile;
  /** The run's start, ms since the epoch: the base of the elapsed timer. */
  startedAt?: number | null;
  /** When given, the card's clock stands at this time. */
  frozenAt?: number | null;
}

// A changed text gets a new text node: WebKit runs its display link for a while after a text
// node's data is edited (about 25 wake-ups a second for a ticking timer), not after the node
// is replaced.
const freshText = (text: string) => <Fragment key={text}>{text}</Fragment>;

// The card renders every second while live; each box below renders (and its text repaints)
// only when its own inputs changed.
const TextLine = memo(function TextLine({ className, text }: { className: string; text: string }) {
  return (
    <div className={`h-[18px] truncate text-sm leading-[18px] [contain:strict] ${className}`}>
      {freshText(text)}
    </div>
  );
});

const controllerIcon = <Gamepad2 aria-hidden className="size-[13px] shrink-0 text-success/90" />;

const TimerLine = memo(function TimerLine({ text }: { text: string }) {
  return (
    <div
      data-testid="preview-timer"
      className="flex h-[18px] items-center gap-1 text-sm leading-[18px] text-white/70 tabular-nums [contain:strict]"
    >
      {controllerIcon}
      <span className="truncate">{freshText(text)}</span>
    </div>
  );
});

interface ImageBlockProps {
  slotKey: string;
  largeUrl: string | null;
  largeText: string;
  hasSmallImage: boolean;
  smallUrl: string | null;
  smallText: string;
}

// An image that fails to load (offline, a removed asset) shows what an empty slot shows.
function SlotImage({ url, fallback }: { url: string | null; fallback: ReactNode }) {
  const [failedUrl, setFailedUrl] = useState<string | null>(null);
  if (url === null || url === failedUrl) return fallback;
  return (
    <img
      src={url}
      alt=""
      draggable={false}
      onError={() => setFailedUrl(url)}
      className="size-full object-cover"
    />
  );
}

const ImageBlock = memo(function ImageBlock(props: ImageBlockProps) {
  const { slotKey, largeUrl, largeText, hasSmallImage, smallUrl, smallText } = props;
  return (
    <div className="relative size-[60px] shrink-0">
      <div
        data-testid="preview-large-image"
        title={largeText !== "" ? largeText : undefined}
        className="size-[60px] overflow-hidden rounded-lg bg-[#1e1f22]"
      >
        <motion.div
          key={slotKey}
          className="flex size-full items-center justify-center"
          initial={{ opacity: 0.5 }}
          animate={{ opacity: 1 }}
          transition={{ duration: 0.25 }}
        >
          <SlotImage
            url={largeUrl}
            fallback={<ImageIcon aria-hidden className="size-[22px] text-white/25" />}
          />
        </motion.div>
      </div>
      {hasSmallImage && (
        <div
          data-testid="preview-small-image"
          title={smallText !== "" ? smallText : undefined}
          className="absolute -right-1 -bottom-1 size-5 overflow-hidden rounded-full border-[2.5px] border-[#111214] bg-[#1e1f22]"
        >
          <SlotImage url={smallUrl} fallback={null} />
        </div>
      )}
    </div>
  );
});

const Buttons = memo(function Buttons({ buttons }: { buttons: readonly PresenceButton[] }) {
  const shown = previewButtons(buttons);
  if (shown.length === 0) return null;
  return (
    <div className="mt-3 flex flex-col gap-2">
      {shown.map((button, index) => (
        <div
          key={index}
          title={button.url}
          className="w-full cursor-pointer rounded-[3px] bg-[#4e5058] py-1.5 text-center text-sm leading-4 font-medium text-white transition-colors duration-150 hover:bg-[#6d6f78]"
        >
          {button.label}
        </div>
      ))}
    </div>
  );
});

// Discord's activity card, drawn in its own fixed dark colours whatever the theme.
export function PresencePreview({ profile, startedAt, frozenAt }: PresencePreviewProps) {
  const now = useClock(frozenAt);
  const { config } = profile;
  const appId = resolveApplicationId(profile.applicationId);
  const applicationName = useApplicationName(appId);
  const largeKey = previewLargeImageKey(config, now);
  const largeUrl = useAssetImageUrl(largeKey, appId);
  const smallUrl = useAssetImageUrl(config.assets.smallImage, appId);
  // Drawn anew when a value arrives, so a card that is not ticking (paused, frozen) shows the
  // value its own use asked for instead of what it read before the fetch.
  useVariableStore((s) => s.values);

  const details = substituteVariables(config.details);
  const state = substituteVariables(config.state) + partySuffix(config.party);
  const largeText = substituteVariables(config.assets.largeText);
  const smallText = substituteVariables(config.assets.smallText);
  const timer = previewTimerText(config.timestamps, now, startedAt ?? now);
  const slotKey =
    largeUrl !== null ? `url:${largeUrl}` : largeKey.trim() !== "" ? `key:${largeKey}` : "empty";

  return (
    <div
      data-testid="presence-preview"
      className="w-full max-w-[300px] select-none rounded-lg bg-[#111214] p-4 shadow-2xl shadow-black/50 ring-1 ring-black/40"
    >
      <div className="mb-3 text-xs leading-4 font-bold text-white">Playing</div>
      <div className="flex gap-3">
        <ImageBlock
          slotKey={slotKey}
          largeUrl={largeUrl}
          largeText={largeText}
          hasSmallImage={config.assets.smallImage.trim() !== ""}
          smallUrl={smallUrl}
          smallText={smallText}
        />
        <div className="min-w-0 flex-1 pt-0.5">
          <TextLine
            className="font-semibold text-white"
            text={previewTitle(applicationName, profile)}
          />
          {details !== "" && <TextLine className="text-white/70" text={details} />}
          {state !== "" && <TextLine className="text-white/70" text={state} />}
          {timer !== null && <TimerLine text={timer} />}
        </div>
      </div>
      <Buttons buttons={config.buttons} />
    </div>
  );
}
