import { useCallback, useEffect, useLayoutEffect, useRef, useState, type FocusEvent } from "react";
import {
  defaultRangeExtractor,
  observeElementRect,
  useVirtualizer,
  type Range,
} from "@tanstack/react-virtual";

/** The nearest ancestor that scrolls vertically (the window's main area). */
function scrollParent(element: HTMLElement): HTMLElement | null {
  for (let el = element.parentElement; el; el = el.parentElement) {
    const { overflowY } = getComputedStyle(el);
    if (overflowY === "auto" || overflowY === "scroll") return el;
  }
  return (document.scrollingElement as HTMLElement | null) ?? null;
}

/**
 * Windows a list of `count` rows that stands inside the page's scrolling area: only the rows
 * on the screen and `overscan` rows either side are rendered, so a list of hundreds costs what
 * a screenful does. The row holding the focus stays rendered while scrolled away, and the
 * overscan keeps the next row in reach of Tab. Rows carry `data-index` and are measured
 * through `measure`; `offset(row)` places one within the list's box.
 */
export function useWindowedRows({
  count,
  estimateSize,
  gap,
  overscan = 3,
}: {
  count: number;
  estimateSize: number;
  gap: number;
  overscan?: number;
}) {
  const [list, setList] = useState<HTMLDivElement | null>(null);
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  const [margin, setMargin] = useState(0);
  const [focusedRow, setFocusedRow] = useState<number | null>(null);

  // Where the list starts in the scrolling area moves when what stands above it grows.
  useLayoutEffect(() => {
    if (!list) return;
    const parent = scrollParent(list);
    setScroller(parent);
    if (!parent) return;
    const place = () =>
      setMargin(
        Math.round(
          list.getBoundingClientRect().top - parent.getBoundingClientRect().top + parent.scrollTop,
        ),
      );
    place();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(place);
    for (const child of parent.children) observer.observe(child);
    return () => observer.disconnect();
  }, [list]);

  const rangeExtractor = useCallback(
    (range: Range) => {
      const rows = defaultRangeExtractor(range);
      return focusedRow === null || focusedRow >= count || rows.includes(focusedRow)
        ? rows
        : [...rows, focusedRow].sort((a, b) => a - b);
    },
    [focusedRow, count],
  );

  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => scroller,
    estimateSize: () => estimateSize,
    gap,
    overscan,
    scrollMargin: margin,
    rangeExtractor,
    // An area not laid out yet (or a document never laid out) counts as the window's height.
    observeElementRect: (instance, changed) =>
      observeElementRect(instance, (rect) =>
        changed(rect.height > 0 ? rect : { width: rect.width, height: window.innerHeight }),
      ),
  });

  const rowOf = (target: EventTarget | null) => {
    const row = (target as Element | null)?.closest?.("[data-row]");
    return row ? Number(row.getAttribute("data-row")) : null;
  };
  const listProps = {
    ref: setList,
    style: { position: "relative" as const, height: virtualizer.getTotalSize() },
    onFocus: (event: FocusEvent) => setFocusedRow(rowOf(event.target)),
    onBlur: (event: FocusEvent) => {
      if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setFocusedRow(null);
    },
  };

  return {
    rows: virtualizer.getVirtualItems(),
    listProps,
    measure: virtualizer.measureElement,
    offset: (start: number) => start - margin,
  };
}

/**
 * For rows that come and go with the list's data and also with its scrolling: answers whether
 * an id arrived after the list was first shown (its row fades in), and which ids the data
 * still holds (a row that scrolled away, or was filtered out, leaves at once; one whose data
 * was removed fades out).
 */
export function useArrivals(ids: readonly string[]) {
  const known = useRef<Set<string> | null>(null);
  known.current ??= new Set(ids);
  useEffect(() => {
    for (const id of ids) known.current!.add(id);
  }, [ids]);
  const seen = known.current;
  return { arrived: (id: string) => !seen.has(id), present: new Set(ids) };
}
