import type { CSSProperties } from "react";
import { cutMarks } from "./cutMarks";
import { EmojiText } from "./EmojiText";
import { tooltipText } from "./tooltipText";
import { visibleMarks } from "./visibleMarks";

export interface OutsideTextProps {
  text: string;
  className?: string;
  style?: CSSProperties;
  id?: string;
  // Cut to one line with an ellipsis; the whole text is then the tooltip.
  cut?: boolean;
  // Shown to at most this many characters, then "…" (for a text that nothing else bounds).
  chars?: number;
}

// Text from outside, shown as text in its place: its control and format characters as
// visible marks, isolated for direction so that it reorders nothing around it, and broken
// anywhere when it is too long for its line, so that no box grows wider than its place.
export function OutsideText({ text, className, style, cut, chars, id }: OutsideTextProps) {
  const shown = chars === undefined ? visibleMarks(text) : cutMarks(text, chars);
  if (!cut) {
    return (
      <bdi id={id} className={withWrap(className)} style={style}>
        <EmojiText text={shown} />
      </bdi>
    );
  }
  return (
    <bdi
      id={id}
      className={`block truncate ${className ?? ""}`}
      style={style}
      title={tooltipText(shown)}
    >
      <EmojiText text={shown} />
    </bdi>
  );
}

function withWrap(className: string | undefined) {
  return className ? `wrap-anywhere ${className}` : "wrap-anywhere";
}
