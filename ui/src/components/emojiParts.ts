// The web view draws an emoji followed by the emoji presentation selector (U+FE0F) only from a
// colour emoji font, which a machine may lack; the page's own emoji font has no colour. So
// each selector is drawn apart from the emoji before it: the text splits into pieces, each
// selector a piece of its own, and the emoji is then drawn from the page's font. Joined, the
// pieces are the text unchanged.
const SELECTOR = "\uFE0F";

export function emojiParts(text: string): string[] {
  if (!text.includes(SELECTOR)) return [text];
  const parts: string[] = [];
  let rest = text;
  for (let at = rest.indexOf(SELECTOR); at >= 0; at = rest.indexOf(SELECTOR)) {
    if (at > 0) parts.push(rest.slice(0, at));
    parts.push(SELECTOR);
    rest = rest.slice(at + 1);
  }
  if (rest !== "") parts.push(rest);
  return parts;
}

export function isSelector(part: string): boolean {
  return part === SELECTOR;
}
