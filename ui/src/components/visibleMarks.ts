// Text from outside (a server, a file, another program) as the page shows it: every control
// character, line and paragraph separator and direction control becomes a visible mark
// "<U+XXXX>", so such a text never starts a new line or row, never reorders what is around
// it, and shows what it holds. The marks are plain ASCII, drawn by every font.
const HIDDEN =
  /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u2028\u2029\u202a-\u202e\u2066-\u2069]/gu;

const mark = (char: string) =>
  `<U+${char.codePointAt(0)!.toString(16).toUpperCase().padStart(4, "0")}>`;

export function visibleMarks(text: string): string {
  return text.replace(HIDDEN, mark);
}
