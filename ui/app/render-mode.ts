import { MotionGlobalConfig } from "motion/react";
import { shellRender } from "../bridge/shell-bridge";

export type RenderMode = "software" | "gpu";

/** What the desktop shell found at start; outside it (or from an older shell) the GPU look. */
export function shellRenderMode(): RenderMode {
  return shellRender() === "software" ? "software" : "gpu";
}

/**
 * Keys the whole page's drawing on the render mode, before the first render: the style sheet
 * reads `data-render` on the root element (no backdrop blur, no endless animation, an opaque
 * surface), and on software GL motion jumps straight to its end (no entrance movement).
 */
export function applyRenderMode(
  mode: RenderMode = shellRenderMode(),
  root = document.documentElement,
): RenderMode {
  root.dataset.render = mode;
  MotionGlobalConfig.skipAnimations = mode === "software";
  return mode;
}

/**
 * Keeps `data-active` on the root element "true" while the window is shown and focused;
 * endless animations stand still otherwise. Answers the function that stops tracking.
 */
export function trackWindowActivity(root = document.documentElement): () => void {
  const update = () => {
    root.dataset.active =
      document.visibilityState === "visible" && document.hasFocus() ? "true" : "false";
  };
  const events = ["focus", "blur"] as const;
  for (const e of events) window.addEventListener(e, update);
  document.addEventListener("visibilitychange", update);
  update();
  return () => {
    for (const e of events) window.removeEventListener(e, update);
    document.removeEventListener("visibilitychange", update);
  };
}
