import type { CSSProperties } from "react";
import { EmojiText } from "./EmojiText";
import { visibleMarks } from "./visibleMarks";

export interface OutsideTextProps {
  text: string;
  className?: string;
  style?: CSSProperties;
  id?: string;
  // Cut to one line with an ellipsis; the whole text is then the tooltip.
  cut?: boolean;
}

// Text from outside, shown as text in its place: its control characters as visible marks,
// isolated for direction so that it reorders nothing around it.
export function OutsideText({ text, className, style, cut, id }: OutsideTextProps) {
  const shown = visibleMarks(text);
  if (!cut) {
    return (
      <bdi id={id} className={className} style={style}>
        <EmojiText text={shown} />
      </bdi>
    );
  }
  return (
    <bdi id={id} className={`block truncate ${className ?? ""}`} style={style} title={shown}>
      <EmojiText text={shown} />
    </bdi>
  );
}
