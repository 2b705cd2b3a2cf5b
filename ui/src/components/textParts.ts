// A text of the page's own words with outside texts inside it (a name, a path, a server's
// or the native side's failure text). The page's words are shown as they are, line breaks
// included; each outside part is shown as `OutsideText` shows it: marked and isolated.
export interface OutsidePart {
  readonly outside: string;
}

export type TextPart = string | OutsidePart;
export type TextParts = readonly TextPart[];

export function outside(text: string): OutsidePart {
  return { outside: text };
}

// The same text as one plain string, for a console line (the console marks it whole).
export function plainText(parts: TextParts): string {
  return parts.map((part) => (typeof part === "string" ? part : part.outside)).join("");
}
