// A tooltip is drawn by the system with the system's fonts, not the page's: a machine without
// an emoji font of its own draws an emoji there as an empty box. So a tooltip leaves emoji
// out (each with one space after it), and says the rest: "❌ Not found" reads "Not found".
// Symbols that text fonts draw ("©", "⬇", "✓" without an emoji selector) stay.
const BASE = String.raw`(?:\p{Emoji_Presentation}\uFE0F?|\p{Extended_Pictographic}\uFE0F|[0-9#*]\uFE0F?\u20E3)`;
const EMOJI = new RegExp(
  String.raw`${BASE}(?:\p{Emoji_Modifier}|[\u{E0020}-\u{E007F}]|\u200D${BASE})* ?`,
  "gu",
);

export function tooltipText(text: string): string {
  return text.replace(EMOJI, "");
}
