import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { createProfile } from "../model";
import type { Profile } from "../model/types";
import { setVariableValues } from "../runner/variables";
import { PresencePreview } from "./presence-preview";

// The look-ups answer from these tables instead of Discord.
const lookups = vi.hoisted(() => ({
  name: null as string | null,
  urls: {} as Record<string, string>,
  appIds: [] as string[],
}));
vi.mock("../discord/discord-lookup", () => ({
  useApplicationName: (appId: string) => (lookups.appIds.push(appId), lookups.name),
  useAssetImageUrl: (key: string) => lookups.urls[key.trim()] ?? null,
}));

MotionGlobalConfig.skipAnimations = true;

const T0 = new Date(2026, 2, 1, 12, 0, 0).getTime();

function profile(edit: (p: Profile) => void = () => {}): Profile {
  const p = createProfile("Coding");
  edit(p);
  return p;
}

const timer = () => screen.getByTestId("preview-timer").textContent;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  Object.assign(lookups, { name: null, urls: {}, appIds: [] });
  setVariableValues({ time: "12:00" });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("PresencePreview", () => {
  it("draws the card's lines from the profile with variables filled in", () => {
    lookups.urls = { hero: "https://cdn.example/hero.png" };
    render(
      <PresencePreview
        profile={profile((p) => {
          p.config.details = "Writing code · {time}";
          p.config.state = "";
          p.config.party = { enabled: true, size: 2, max: 5 };
          p.config.assets = {
            largeImage: "hero",
            largeText: "At {time}",
            smallImage: "  ",
            smallText: "x",
          };
          p.config.buttons = [
            { label: "Site", url: "https://a.example" },
            { label: "Repo", url: " " },
          ];
        })}
      />,
    );
    const card = screen.getByTestId("presence-preview");
    expect(card).toHaveTextContent(/^PlayingCodingWriting code · 12:00 \(2 of 5\)0:00Site$/);
    const slot = screen.getByTestId("preview-large-image");
    expect(slot).toHaveAttribute("title", "At 12:00");
    const img = slot.querySelector("img")!;
    expect(img).toHaveAttribute("src", "https://cdn.example/hero.png");
    expect(img).toHaveAttribute("draggable", "false");
    expect(screen.queryByTestId("preview-small-image")).toBeNull();
    expect(screen.getByText("Site")).toHaveAttribute("title", "https://a.example");
    // Every profile is looked up under the built-in application id, whatever its own says.
    expect(new Set(lookups.appIds).size).toBe(1);
    expect(lookups.appIds[0]).toMatch(/^\d+$/);
  });

  it("uses the application's name as title, shows the badge and the empty slot", () => {
    lookups.name = "Visual Studio Code";
    render(
      <PresencePreview
        profile={profile((p) => {
          p.applicationId = "999";
          p.config.assets = { largeImage: "", largeText: "", smallImage: "dot", smallText: "" };
          p.config.timestamps.mode = "none";
        })}
      />,
    );
    expect(screen.getByTestId("presence-preview")).toHaveTextContent(/^PlayingVisual Studio Code$/);
    expect(screen.getByTestId("preview-large-image")).not.toHaveAttribute("title");
    expect(screen.getByTestId("preview-large-image").querySelector("img")).toBeNull();
    const badge = screen.getByTestId("preview-small-image");
    expect(badge.querySelector("img")).toBeNull();
    expect(badge).not.toHaveAttribute("title");
  });

  it("counts the elapsed time live from the start and stands still while frozen", () => {
    const p = profile();
    const { rerender } = render(<PresencePreview profile={p} startedAt={T0 - 65_000} />);
    expect(timer()).toBe("1:05");
    act(() => vi.advanceTimersByTime(3000));
    expect(timer()).toBe("1:08");

    rerender(<PresencePreview profile={p} startedAt={T0 - 65_000} frozenAt={T0 + 3000} />);
    act(() => vi.advanceTimersByTime(5000));
    expect(timer()).toBe("1:08");

    // Resumed: the last live value until the next tick, then live again.
    rerender(<PresencePreview profile={p} startedAt={T0 + 8000} />);
    act(() => vi.advanceTimersByTime(1000));
    expect(timer()).toBe("0:01");
  });

  it("changes only the timer's text on a second that changes nothing else, by a new text node", async () => {
    lookups.urls = { hero: "https://cdn.example/hero.png" };
    const p = profile((c) => {
      c.config.details = "At {time}";
      c.config.assets.largeImage = "hero";
      c.config.buttons = [{ label: "Site", url: "https://a.example" }];
    });
    render(<PresencePreview profile={p} startedAt={T0} />);
    act(() => vi.advanceTimersByTime(500));
    const changed: Node[] = [];
    const kinds = new Set<string>();
    // What changed, leaving out writes of a value an attribute already had.
    const observer = new MutationObserver((records) =>
      changed.push(
        ...records
          .filter(
            (r) =>
              r.type !== "attributes" ||
              r.oldValue !== (r.target as Element).getAttribute(r.attributeName!),
          )
          .map((r) => (kinds.add(r.type), r.target)),
      ),
    );
    observer.observe(screen.getByTestId("presence-preview"), {
      subtree: true,
      childList: true,
      characterData: true,
      attributes: true,
      attributeOldValue: true,
    });
    act(() => vi.advanceTimersByTime(500));
    await Promise.resolve();
    observer.disconnect();
    expect(timer()).toBe("0:01");
    expect(changed.length).toBeGreaterThan(0);
    expect([...kinds]).toEqual(["childList"]);
    for (const node of changed)
      expect(screen.getByTestId("preview-timer")).toContainElement(
        node.nodeType === Node.TEXT_NODE ? node.parentElement : (node as HTMLElement),
      );
  });

  it("in the editor the elapsed timer stays at zero while a countdown runs", () => {
    const { rerender } = render(<PresencePreview profile={profile()} />);
    act(() => vi.advanceTimersByTime(4000));
    expect(timer()).toBe("0:00");

    const countdown = profile((p) => {
      p.config.timestamps = { mode: "countdown", customStart: null, customEnd: "2026-03-01T12:00" };
    });
    // The clock set back: the tick armed before lands off the second, then on the next one.
    vi.setSystemTime(T0 - 2500);
    rerender(<PresencePreview profile={countdown} />);
    act(() => vi.advanceTimersByTime(1000));
    expect(timer()).toBe("0:01 left");
    vi.setSystemTime(T0 - 1000 + 300);
    act(() => vi.advanceTimersByTime(500));
    expect(timer()).toBe("0:00 left");
    act(() => vi.advanceTimersByTime(1000));
    expect(timer()).toBe("just ended");
  });

  it("rotates the large image by the clock and shows the icon for an empty frame", () => {
    const showFrameAt = (frozenAt: number) =>
      render(
        <PresencePreview
          profile={profile((p) => {
            p.config.assets.largeImage = "a";
            p.config.animation = {
              enabled: true,
              frames: [{ image: "a" }, { image: "" }],
              intervalSeconds: 10,
            };
          })}
          frozenAt={frozenAt}
        />,
      );
    lookups.urls = { a: "https://cdn.example/a.png" };
    vi.setSystemTime(1_700_000_000_000); // a multiple of 10 s: frame 0
    showFrameAt(1_700_000_000_000);
    expect(screen.getByTestId("preview-large-image").querySelector("img")).not.toBeNull();
    cleanup();
    showFrameAt(1_700_000_010_000);
    expect(screen.getByTestId("preview-large-image").querySelector("img")).toBeNull();
  });
});
