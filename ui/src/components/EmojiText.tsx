import { emojiParts, isSelector } from "./emojiParts";

// A text whose emoji are drawn on every machine (see `emojiParts`); it reads the same.
export function EmojiText({ text }: { text: string }) {
  const parts = emojiParts(text);
  if (parts.length === 1) return <>{text}</>;
  return <>{parts.map((part, i) => (isSelector(part) ? <span key={i}>{part}</span> : part))}</>;
}
