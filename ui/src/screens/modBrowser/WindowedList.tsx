import { useLayoutEffect, useMemo, useReducer, useRef, useState, type ReactNode } from "react";
import { RowHeights, rowsInView, type RowRange } from "./rowHeights";

// A row's height before any has been measured: about one mod card with its gap.
const FIRST_ESTIMATE = 120;

// The nearest ancestor that scrolls vertically (the main area), or the document.
function scrollParent(el: HTMLElement): HTMLElement {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const overflow = getComputedStyle(p).overflowY;
    if (overflow === "auto" || overflow === "scroll") return p;
  }
  return document.scrollingElement as HTMLElement;
}

export interface WindowedListProps<T> {
  items: readonly T[];
  itemKey: (item: T, index: number) => string;
  renderItem: (item: T, index: number) => ReactNode;
  // Space below each row, in pixels.
  gap: number;
}

// Draws only the rows in view and a screen's height above and below it; the rest of the list
// is empty space of the rows' height, so every row stays reachable by scrolling. Rows are
// measured when drawn; rows never drawn count with the height of those measured first.
export function WindowedList<T>({ items, itemKey, renderItem, gap }: WindowedListProps<T>) {
  const box = useRef<HTMLDivElement>(null);
  const drawn = useRef<HTMLDivElement>(null);
  const estimate = useRef(FIRST_ESTIMATE);
  const rows = useMemo(() => new RowHeights(items.length, estimate.current), [items]);
  const [range, setRange] = useState<RowRange>(() =>
    rowsInView(rows, 0, window.innerHeight, window.innerHeight),
  );
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const rowsRef = useRef(rows);
  rowsRef.current = rows;

  // Works out the rows in view from the scroll position; draws again only when they change.
  const place = useRef(() => {});
  place.current = () => {
    const el = box.current;
    if (!el) return;
    const scroller = scrollParent(el);
    const view = scroller.getBoundingClientRect();
    const top = view.top - el.getBoundingClientRect().top;
    const height = scroller.clientHeight;
    const next = rowsInView(rowsRef.current, top, top + height, Math.max(height, 400));
    setRange((current) =>
      current.first === next.first && current.end === next.end ? current : next,
    );
  };

  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const scroller = scrollParent(el);
    const onScroll = () => place.current();
    const target = scroller === document.scrollingElement ? window : scroller;
    target.addEventListener("scroll", onScroll, { passive: true });
    const resized = new ResizeObserver(onScroll);
    resized.observe(scroller);
    return () => {
      target.removeEventListener("scroll", onScroll);
      resized.disconnect();
    };
  }, []);

  // After every drawing: measure the drawn rows; a height that differs from the one counted
  // moves the rows below it, so the rows in view are worked out again.
  useLayoutEffect(() => {
    let changed = false;
    const children = drawn.current?.children ?? [];
    for (const child of children) {
      const row = child as HTMLElement;
      const index = Number(row.dataset.row);
      const height = row.offsetHeight;
      if (height === 0) continue;
      if (estimate.current === FIRST_ESTIMATE) {
        estimate.current = height;
        changed = rows.setEstimate(height) || changed;
      }
      changed = rows.set(index, height) || changed;
    }
    if (changed) redraw();
    place.current();
  });

  const first = Math.min(range.first, items.length);
  const end = Math.min(range.end, items.length);
  const shown: ReactNode[] = [];
  for (let i = first; i < end; i++) {
    const item = items[i]!;
    shown.push(
      <div key={itemKey(item, i)} data-row={i} style={{ paddingBottom: gap }}>
        {renderItem(item, i)}
      </div>,
    );
  }
  return (
    <div ref={box} style={{ position: "relative", height: Math.max(0, rows.total() - gap) }}>
      <div
        ref={drawn}
        style={{ position: "absolute", top: rows.offsetOf(first), left: 0, right: 0 }}
      >
        {shown}
      </div>
    </div>
  );
}
