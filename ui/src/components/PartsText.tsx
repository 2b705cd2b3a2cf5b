import { EmojiText } from "./EmojiText";
import { OutsideText } from "./OutsideText";
import type { TextParts } from "./textParts";

// A text of the page's own words and outside parts (see `TextParts`).
export function PartsText({ parts }: { parts: TextParts }) {
  return (
    <>
      {parts.map((part, i) =>
        typeof part === "string" ? (
          <EmojiText key={i} text={part} />
        ) : (
          <OutsideText key={i} text={part.outside} />
        ),
      )}
    </>
  );
}
