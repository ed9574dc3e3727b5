import type { AppSettings } from "../model/types";

const roundHalfUp = (x: number) => Math.floor(x + 0.5);

/** "H S% L%" for "#rrggbb" or "rrggbb" (either case), else null. */
export function accentToHsl(text: string): string | null {
  if (!/^#?[0-9a-fA-F]{6}$/.test(text)) return null;
  const rgb = parseInt(text.replace("#", ""), 16);
  const r = ((rgb >> 16) & 0xff) / 255;
  const g = ((rgb >> 8) & 0xff) / 255;
  const b = (rgb & 0xff) / 255;
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  let h = 0;
  let s = 0;
  if (max !== min) {
    const d = max - min;
    s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
    if (max === r) h = ((g - b) / d + (g < b ? 6 : 0)) / 6;
    else if (max === g) h = ((b - r) / d + 2) / 6;
    else h = ((r - g) / d + 4) / 6;
  }
  return `${roundHalfUp(h * 360)} ${roundHalfUp(s * 100)}% ${roundHalfUp(l * 100)}%`;
}

type Rgb = readonly [number, number, number];

const hexToRgb = (text: string): Rgb => {
  const n = parseInt(text.replace("#", ""), 16);
  return [(n >> 16) & 0xff, (n >> 8) & 0xff, n & 0xff];
};

function hslToRgb(h: number, s: number, l: number): Rgb {
  const a = (s / 100) * Math.min(l / 100, 1 - l / 100);
  const f = (n: number) => {
    const k = (n + h / 30) % 12;
    return Math.round(255 * (l / 100 - a * Math.max(-1, Math.min(k - 3, 9 - k, 1))));
  };
  return [f(0), f(8), f(4)];
}

/** WCAG relative luminance of an sRGB colour given as 0–255 channels. */
function luminance([r, g, b]: Rgb): number {
  const lin = (c: number) => {
    const v = c / 255;
    return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

/** WCAG contrast ratio of two opaque colours (1 to 21). */
export function contrastRatio(a: Rgb, b: Rgb): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

const mix = (top: Rgb, under: Rgb, alpha: number): Rgb =>
  [0, 1, 2].map((i) => Math.round(top[i] * alpha + under[i] * (1 - alpha))) as unknown as Rgb;

const white: Rgb = [255, 255, 255];
/** The text colour used on accent fills that are too light for white. */
export const nearBlack = "240 14% 7%";
const nearBlackRgb = hslToRgb(240, 14, 7);
// The card each palette draws accent buttons over (`--card` of either palette).
const cardOf = (theme: string): Rgb => (theme === "light" ? white : hslToRgb(240, 12, 8));

/**
 * The text colour on an accent fill (a button: the accent at 85 % over a card): white where
 * it reaches 4.5:1 there, else near-black. A fixed white failed with most light accents.
 */
export function accentForeground(accentHex: string, theme: string): string {
  const fill = mix(hexToRgb(accentHex), cardOf(theme), 0.85);
  return contrastRatio(white, fill) >= 4.5 ? "0 0% 100%" : nearBlack;
}

/**
 * The accent fill's strength under the pointer: full where its text still reads there, else
 * a little weaker than at rest, which moves the fill away from its text colour.
 */
export function accentHover(accentHex: string, theme: string): string {
  const text = accentForeground(accentHex, theme) === nearBlack ? nearBlackRgb : white;
  return contrastRatio(text, hexToRgb(accentHex)) >= 4.5 ? "100%" : "75%";
}

/**
 * The accent as a colour for words on the theme's cards: the accent itself where it reads
 * at 4.5:1, else the nearest shade of its hue that does (darker in the light theme, lighter
 * in the dark one).
 */
export function accentText(accentHex: string, theme: string): string {
  const hsl = accentToHsl(accentHex)!;
  const [h, s, l] = hsl.split(" ").map((part) => parseFloat(part));
  // Words in the accent sit on cards and on the accent's own 15 % badges
  // (a quarter leaves room for the glow behind them).
  const card = mix(hexToRgb(accentHex), cardOf(theme), 0.25);
  const step = theme === "light" ? -1 : 1;
  for (let light = l; light >= 0 && light <= 100; light += step)
    if (contrastRatio(hslToRgb(h, s, light), card) >= 4.6) return `${h} ${s}% ${light}%`;
  return hsl;
}

// The fill of text fields (`--input` of either palette).
const fieldOf = (theme: string): Rgb =>
  theme === "light" ? hslToRgb(240, 12, 94) : hslToRgb(240, 10, 13);

/** The words on the selection highlight (`--selection-foreground` of either palette). */
export const selectionWords = {
  dark: [240, 14, 7],
  light: [0, 0, 100],
} as const satisfies Record<string, readonly [number, number, number]>;

/**
 * The highlight of selected text: the shade of the accent's hue nearest the accent itself
 * that stands out 3.5:1 from the field and leaves its words (`selectionWords`) at 5:1, a
 * margin over 3 and 4.5 for what the drawn glyphs lose. The engine's own grey highlight read
 * 1.2:1 against a dark field. A dark field takes a light highlight under near-black words:
 * no shade reaches both ratios under white ones there.
 */
export function accentSelection(accentHex: string, theme: string): string {
  const [h, s, l] = accentToHsl(accentHex)!
    .split(" ")
    .map((part) => parseFloat(part));
  const [wh, ws, wl] = selectionWords[theme === "light" ? "light" : "dark"];
  const words = hslToRgb(wh, ws, wl);
  const fits = (light: number) => {
    const rgb = hslToRgb(h, s, light);
    return contrastRatio(rgb, fieldOf(theme)) >= 3.5 && contrastRatio(words, rgb) >= 5;
  };
  for (let away = 0; away <= 100; away++)
    for (const light of [l - away, l + away])
      if (light >= 0 && light <= 100 && fits(light)) return `${h} ${s}% ${light}%`;
  // Not reached: a grey of some lightness always fits.
  return theme === "light" ? "240 6% 35%" : "240 6% 70%";
}

/** Carries the theme and a valid accent colour onto the page's root element. */
export function applyTheme(settings: AppSettings): void {
  const root = document.documentElement;
  root.classList.toggle("light", settings.theme === "light");
  root.classList.toggle("dark", settings.theme === "dark");
  const accent = accentToHsl(settings.accentColor);
  if (accent !== null) {
    root.style.setProperty("--accent", accent);
    // A focus ring needs 3:1 against its card: the accent where it has that, else its readable shade.
    const card = cardOf(settings.theme);
    root.style.setProperty(
      "--ring",
      contrastRatio(hexToRgb(settings.accentColor), card) >= 3
        ? accent
        : accentText(settings.accentColor, settings.theme),
    );
    root.style.setProperty(
      "--accent-foreground",
      accentForeground(settings.accentColor, settings.theme),
    );
    root.style.setProperty("--accent-text", accentText(settings.accentColor, settings.theme));
    root.style.setProperty("--accent-hover", accentHover(settings.accentColor, settings.theme));
    root.style.setProperty("--selection", accentSelection(settings.accentColor, settings.theme));
  }
}
