export const DUCK_EVENT = "sdv:duck";
export const DUCK_CLICKS = 3;
export const DUCK_CLICK_GAP_MS = 800;
export const DUCK_SHOWN_MS = 3000;

export const DUCK_MESSAGES = [
  "QUACK! 🦆 A wild duck appears!",
  "🦆 QUACK QUACK! Did someone say mods?",
  "🦆 Quack... the duck blesses your modded farm.",
  "QUACK! 🦆 Achievement unlocked: Duck Whisperer",
  "🦆 *waddles through your mod list* QUACK!",
] as const;

export interface DuckHandlers {
  show: (message: string) => void;
  hide: () => void;
}

// Counts clicks on the version text: three, each within 800 ms of the one before, show the
// duck for 3,000 ms. A hide timer is never cancelled, so a second start does not lengthen
// the showing.
export function createDuckCounter(handlers: DuckHandlers, random: () => number = Math.random) {
  let count = 0;
  let reset: ReturnType<typeof setTimeout> | undefined;
  return function click(): void {
    count += 1;
    if (reset !== undefined) {
      clearTimeout(reset);
      reset = undefined;
    }
    if (count === DUCK_CLICKS) {
      count = 0;
      const message =
        DUCK_MESSAGES[Math.floor(random() * DUCK_MESSAGES.length)] ?? DUCK_MESSAGES[0];
      handlers.show(message);
      setTimeout(handlers.hide, DUCK_SHOWN_MS);
      return;
    }
    reset = setTimeout(() => {
      count = 0;
      reset = undefined;
    }, DUCK_CLICK_GAP_MS);
  };
}
