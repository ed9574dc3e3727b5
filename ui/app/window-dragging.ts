import { isDesktopShell, invokeShell } from "../bridge/shell-bridge";

// WebKitGTK ignores app-region, so a primary-button press on a drag region (outside any
// no-drag part of it) asks the shell to start moving the window.
export function dragRegionPressed(event: MouseEvent): boolean {
  if (event.button !== 0 || !(event.target instanceof Element)) return false;
  return event.target.closest(".drag-region, .no-drag")?.classList.contains("drag-region") ?? false;
}

export function installWindowDragging(target: Document = document): () => void {
  const onMouseDown = (event: MouseEvent) => {
    if (!isDesktopShell() || !dragRegionPressed(event)) return;
    invokeShell("plugin:window|start_dragging").catch(() => {});
  };
  target.addEventListener("mousedown", onMouseDown);
  return () => target.removeEventListener("mousedown", onMouseDown);
}
