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

/** Carries the theme and a valid accent colour onto the page's root element. */
export function applyTheme(settings: AppSettings): void {
  const root = document.documentElement;
  root.classList.toggle("light", settings.theme === "light");
  root.classList.toggle("dark", settings.theme === "dark");
  const accent = accentToHsl(settings.accentColor);
  if (accent !== null) {
    root.style.setProperty("--accent", accent);
    root.style.setProperty("--ring", accent);
  }
}
