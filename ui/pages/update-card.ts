import type { UpdateOffer } from "../runner/update-service";

export type UpdateCardState =
  | { kind: "idle" }
  | { kind: "checking" }
  | { kind: "upToDate" }
  | { kind: "available"; version: string; notes: string }
  | { kind: "downloading"; percent: number }
  | { kind: "ready"; version: string }
  | { kind: "error"; message: string };

export type StatusTone = "muted" | "success" | "danger";

/** The status line under the Updates card's buttons; null shows nothing. */
export function updateStatusLine(
  state: UpdateCardState,
): { text: string; tone: StatusTone } | null {
  switch (state.kind) {
    case "idle":
    case "checking":
      return null;
    case "upToDate":
      return { text: "You're on the latest version.", tone: "muted" };
    case "available":
      return {
        text: `Version ${state.version} is available.${state.notes ? ` ${state.notes}` : ""}`,
        tone: "success",
      };
    case "downloading":
      return {
        text:
          state.percent < 0 ? "Downloading…" : `Downloading… ${Math.floor(state.percent + 0.5)}%`,
        tone: "muted",
      };
    case "ready":
      return { text: "Installed — restarting…", tone: "success" };
    case "error":
      return { text: state.message, tone: "danger" };
  }
}

// The shell rejects with plain texts, the page's own code with errors: both say why.
function failureText(prefix: string, reason: unknown): string {
  const why = reason instanceof Error ? reason.message : typeof reason === "string" ? reason : "";
  return why.trim() ? `${prefix}: ${why}` : `${prefix}.`;
}

type SetState = (state: UpdateCardState) => void;

/** Runs one check; answers the offer to hold (null when none). */
export async function runUpdateCheck(
  check: () => Promise<UpdateOffer | null>,
  setState: SetState,
): Promise<UpdateOffer | null> {
  setState({ kind: "checking" });
  try {
    const offer = await check();
    setState(
      offer
        ? { kind: "available", version: offer.version, notes: offer.notes }
        : { kind: "upToDate" },
    );
    return offer;
  } catch (reason) {
    setState({ kind: "error", message: failureText("Couldn't check for updates", reason) });
    return null;
  }
}

export async function runUpdateInstall(
  offer: UpdateOffer | null,
  setState: SetState,
): Promise<void> {
  if (!offer) return;
  setState({ kind: "downloading", percent: 0 });
  try {
    await offer.install((percent) => setState({ kind: "downloading", percent }));
    setState({ kind: "ready", version: offer.version });
  } catch (reason) {
    setState({ kind: "error", message: failureText("Update failed", reason) });
  }
}
