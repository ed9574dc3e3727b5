import { buildSettings } from "../build-settings";
import {
  defaultPresenceConfig,
  newId,
  nowStamp,
  type PresenceConfig,
  type Profile,
} from "../model";

export interface ProfileTemplate {
  id: string;
  name: string;
  tagline: string;
  glyph: string;
  accent: string;
  config: PresenceConfig;
}

/** What a template sets; `assets` and `timestamps` may name only some of their members. */
export type TemplateFields = Partial<Omit<PresenceConfig, "assets" | "timestamps">> & {
  assets?: Partial<PresenceConfig["assets"]>;
  timestamps?: Partial<PresenceConfig["timestamps"]>;
};

export const templateArtBaseUrl = `${buildSettings.serverUrl.replace(/\/+$/, "")}/rpc`;

export function templateImageUrl(name: string): string {
  return `${templateArtBaseUrl}/${name}.png`;
}

export function makeTemplateConfig(fields: TemplateFields): PresenceConfig {
  const base = structuredClone(defaultPresenceConfig) as PresenceConfig;
  const copy = structuredClone(fields);
  return {
    ...base,
    ...copy,
    assets: { ...base.assets, ...copy.assets },
    timestamps: { ...base.timestamps, ...copy.timestamps },
  };
}

const art = templateImageUrl;
const oneButton = (label: string, url: string): PresenceConfig["buttons"] => [
  { label, url },
  { label: "", url: "" },
];
const images = (largeImage: string, largeText: string, smallImage: string, smallText: string) => ({
  largeImage: largeImage && art(largeImage),
  largeText,
  smallImage: smallImage && art(smallImage),
  smallText,
});

type Row = Omit<ProfileTemplate, "config"> & { fields: TemplateFields };

const rows: Row[] = [
  {
    id: "developer",
    name: "Developer",
    tagline: "Deep in the editor",
    glyph: "\u2328\uFE0F",
    accent: "#0ea5e9",
    fields: {
      details: "Writing code · {time}",
      state: "CPU {cpu} · RAM {ram}",
      assets: images("code", "Visual Studio Code", "git", "{username}@{computer}"),
      buttons: oneButton("My GitHub", "https://github.com"),
    },
  },
  {
    id: "terminal",
    name: "Terminal",
    tagline: "Shell and nothing else",
    glyph: "\u25AE",
    accent: "#22d3ee",
    fields: {
      details: "{computer} — {username}",
      state: "uptime {time} · {cpu}",
      assets: images("terminal", "zsh", "code", "{ram}"),
    },
  },
  {
    id: "gaming",
    name: "Gaming",
    tagline: "Locked in",
    glyph: "\u{1F3AE}",
    accent: "#a3e635",
    fields: {
      details: "Playing {steam.game}",
      state: "Ping {ping} · FPS {fps}",
      assets: images("gaming", "{steam.game}", "trophy", "In game"),
      party: { enabled: true, size: 1, max: 5 },
    },
  },
  {
    id: "ranked",
    name: "Ranked grind",
    tagline: "One more game",
    glyph: "\u{1F3C6}",
    accent: "#fbbf24",
    fields: {
      details: "Ranked · climbing",
      state: "Session since {time}",
      assets: images("trophy", "Ranked queue", "gaming", "{ping}"),
      party: { enabled: true, size: 2, max: 5 },
    },
  },
  {
    id: "streaming",
    name: "Streaming",
    tagline: "Live on air",
    glyph: "\u{1F534}",
    accent: "#ef4444",
    fields: {
      details: "LIVE — come hang out",
      state: "Streaming since {time}",
      assets: images("live", "Live now", "camera", "On air"),
      buttons: oneButton("Watch the stream", "https://twitch.tv"),
    },
  },
  {
    id: "music",
    name: "Music",
    tagline: "Whatever's playing",
    glyph: "\u{1F3A7}",
    accent: "#34d399",
    fields: {
      details: "{spotify.song}",
      state: "by {spotify.artist}",
      assets: images("music", "{spotify.song}", "headphones", "{spotify.artist}"),
    },
  },
  {
    id: "anime",
    name: "Anime",
    tagline: "Comfy watch party",
    glyph: "\u{1F338}",
    accent: "#f472b6",
    fields: {
      details: "Watching anime",
      state: "Episode marathon · {time}",
      assets: images("sakura", "ひとやすみ", "coffee", "comfy"),
    },
  },
  {
    id: "study",
    name: "Study",
    tagline: "Head down, notes open",
    glyph: "\u{1F4DA}",
    accent: "#a5b4fc",
    fields: {
      details: "Studying · {time}",
      state: "Focus session",
      assets: images("study", "Deep work", "coffee", "{date}"),
    },
  },
  {
    id: "focus",
    name: "Focus timer",
    tagline: "Counting down",
    glyph: "\u23F3",
    accent: "#d6b48c",
    fields: {
      details: "Focus block",
      state: "Back soon",
      assets: images("coffee", "Do not disturb", "study", "{username}"),
      timestamps: { mode: "countdown", customStart: null, customEnd: null },
    },
  },
  {
    id: "fitness",
    name: "Fitness",
    tagline: "Away from the desk",
    glyph: "\u{1F3CB}\uFE0F",
    accent: "#fb923c",
    fields: {
      details: "Training",
      state: "Back at {time}",
      assets: images("fitness", "Workout", "trophy", "{date}"),
    },
  },
  {
    id: "art",
    name: "Creative",
    tagline: "Making something",
    glyph: "\u{1F3A8}",
    accent: "#e879f9",
    fields: {
      details: "Working on art",
      state: "{time} in the canvas",
      assets: images("art", "Studio", "music", "{spotify.song}"),
      // A bare scheme for the user to complete.
      buttons: oneButton("My portfolio", "https://"),
    },
  },
  {
    id: "cyberpunk",
    name: "Cyberpunk",
    tagline: "Neon overdrive",
    glyph: "\u{1F306}",
    accent: "#c084fc",
    fields: {
      details: "jacked in · {time}",
      state: "net status: {ping}",
      assets: images("neon", "wake up, samurai", "code", "ICE breaker"),
      animation: {
        enabled: true,
        frames: ["neon", "art", "code"].map((n) => ({ image: art(n) })),
        intervalSeconds: 10,
      },
    },
  },
  {
    id: "dark",
    name: "Dark",
    tagline: "Lights off",
    glyph: "\u{1F311}",
    accent: "#64748b",
    fields: {
      details: "somewhere in the dark",
      state: "{spotify.song} — {spotify.artist}",
      assets: images("moon", "nightmode", "headphones", "{spotify.song}"),
    },
  },
  {
    id: "business",
    name: "Business",
    tagline: "Do not disturb",
    glyph: "\u{1F4BC}",
    accent: "#38bdf8",
    fields: {
      details: "In a meeting",
      state: "Back at {time}",
      assets: images("briefcase", "Working hours", "study", "{date}"),
      timestamps: { mode: "none", customStart: null, customEnd: null },
    },
  },
  {
    id: "afk",
    name: "AFK",
    tagline: "Stepped away",
    glyph: "\u{1F4A4}",
    accent: "#71717a",
    fields: {
      details: "AFK",
      state: "Left at {time}",
      assets: images("moon", "Away", "minimal", "{computer}"),
      timestamps: { mode: "elapsed", customStart: null, customEnd: null },
    },
  },
  {
    id: "minimal",
    name: "Minimal",
    tagline: "Just a clean line",
    glyph: "\u25FB\uFE0F",
    accent: "#a1a1aa",
    fields: {
      details: "{username}",
      state: "{time}",
      assets: images("minimal", "", "", ""),
      timestamps: { mode: "none", customStart: null, customEnd: null },
    },
  },
];

export const profileTemplates: readonly ProfileTemplate[] = Object.freeze(
  rows.map(({ fields, ...row }) => Object.freeze({ ...row, config: makeTemplateConfig(fields) })),
);

/** A new profile of the user's, made from a template; it shares nothing with the template. */
export function profileFromTemplate(template: ProfileTemplate): Profile {
  const now = nowStamp();
  return {
    id: newId(),
    name: template.name,
    applicationId: "",
    favorite: false,
    config: structuredClone(template.config),
    createdAt: now,
    updatedAt: now,
  };
}
