export const CONSOLE_MIN_HEIGHT = 80;
export const CONSOLE_START_HEIGHT = 200;
// At most seven tenths of the window's inner height (worked out in tenths, so 700 px gives 490).
export const CONSOLE_MAX_TENTHS = 7;

// The console's height while its handle is dragged: moving up makes it taller; the cap
// (taken when the drag began) wins over the floor.
export function dragHeight(startHeight: number, startY: number, y: number, cap: number): number {
  return Math.min(cap, Math.max(CONSOLE_MIN_HEIGHT, startHeight + startY - y));
}

export function dragCap(innerHeight: number): number {
  return (innerHeight * CONSOLE_MAX_TENTHS) / 10;
}

// One press of an arrow key on the handle moves the console's edge by this much.
export const CONSOLE_KEY_STEP = 20;

// The console's height after an arrow key on its handle: up makes it taller, down lower,
// within the same bounds as a drag (the cap taken at the press).
export function keyHeight(height: number, key: string, cap: number): number | null {
  const step = key === "ArrowUp" ? CONSOLE_KEY_STEP : key === "ArrowDown" ? -CONSOLE_KEY_STEP : 0;
  if (step === 0) return null;
  return dragHeight(height, 0, -step, cap);
}
