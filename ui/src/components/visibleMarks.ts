// Text from outside (a server, a file, another program) as the page shows it: every control
// character, line and paragraph separator and format character (direction controls,
// zero-width spaces and joiners, word joiners, byte order marks, tag characters, …) becomes
// a visible mark "<U+XXXX>", so such a text never starts a new line or row, never reorders
// what is around it, never looks like another text, and shows what it holds. The marks are
// plain ASCII, drawn by every font.
//
// Only what emoji need is kept: a zero-width joiner between two emoji, an emoji presentation
// or text presentation selector after an emoji, and the tag characters of a flag's tag
// sequence (a black flag, a subdivision code of 3 to 7 lower-case letters or digits, the
// cancel tag: "🏴" + "gbsct" + cancel is the flag of Scotland).
const HIDDEN = /[\p{Cc}\p{Cf}\p{Zl}\p{Zp}\uFE0E\uFE0F]/u;

const JOINER = "\u200D";
const SELECTORS = new Set(["\uFE0E", "\uFE0F"]);
const BLACK_FLAG = "\u{1F3F4}";
const CANCEL_TAG = 0xe007f;
const FLAG_TAGS = /^(?:[\u{E0030}-\u{E0039}\u{E0061}-\u{E007A}]{3,7})\u{E007F}/u;
// What may stand before a joiner (an emoji, a skin tone, a presentation selector) and after it.
const BEFORE_JOINER = /[\p{Extended_Pictographic}\p{Emoji_Modifier}\uFE0F]/u;
const AFTER_JOINER = /\p{Extended_Pictographic}/u;
// An emoji code point (digits, "#" and "*" among them, for the keycaps).
const EMOJI = /\p{Emoji}/u;

const mark = (char: string) =>
  `<U+${char.codePointAt(0)!.toString(16).toUpperCase().padStart(4, "0")}>`;

export function visibleMarks(text: string): string {
  if (!HIDDEN.test(text)) return text;
  const chars = Array.from(text);
  let shown = "";
  for (let i = 0; i < chars.length; i++) {
    const char = chars[i]!;
    if (!HIDDEN.test(char)) {
      shown += char;
      continue;
    }
    const before = chars[i - 1] ?? "";
    const after = chars[i + 1] ?? "";
    if (char === JOINER && BEFORE_JOINER.test(before) && AFTER_JOINER.test(after)) {
      shown += char;
    } else if (SELECTORS.has(char) && EMOJI.test(before)) {
      shown += char;
    } else if (before === BLACK_FLAG && isTag(char)) {
      const sequence = FLAG_TAGS.exec(chars.slice(i, i + 8).join(""));
      if (sequence) {
        shown += sequence[0];
        i += Array.from(sequence[0]).length - 1;
      } else {
        shown += mark(char);
      }
    } else {
      shown += mark(char);
    }
  }
  return shown;
}

function isTag(char: string): boolean {
  const code = char.codePointAt(0)!;
  return code >= 0xe0020 && code <= CANCEL_TAG;
}
