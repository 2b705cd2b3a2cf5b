import { visibleMarks } from "./visibleMarks";

// An outside text for a place that cannot cut it by its own box (a tooltip, a value inside a
// line of text, a console line): its hidden characters as visible marks (`visibleMarks`), and
// at most `max` characters of that, whole characters as the reader sees them (an emoji
// sequence or a mark is never split), followed by "…" when something was left out.
export function cutMarks(text: string, max: number): string {
  const marked = visibleMarks(text);
  if (marked.length <= max) return marked;
  let shown = "";
  let count = 0;
  for (const { segment } of graphemes.segment(text)) {
    const part = visibleMarks(segment);
    const length = Array.from(part).length;
    if (count + length > max) return shown + ELLIPSIS;
    shown += part;
    count += length;
  }
  return shown;
}

const ELLIPSIS = "…";
const graphemes = new Intl.Segmenter(undefined, { granularity: "grapheme" });

// The loader's version is read from the game's files: it is shown marked and cut to this
// many characters wherever it is shown; a real version ("4.1.10", "4.0.0-beta.2+build.5")
// is far shorter.
export const LOADER_VERSION_CHARS = 40;

export function loaderVersionText(version: string): string {
  return cutMarks(version, LOADER_VERSION_CHARS);
}

// A text isolated for direction inside a plain text (a tooltip), as <bdi> isolates it in the
// page: it reorders nothing around it.
export function isolated(text: string): string {
  return `\u2068${text}\u2069`;
}
