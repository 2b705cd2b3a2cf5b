// The small pieces the screens and the frame share: buttons, text fields and cards.
export { Button, type ButtonProps } from "./Button";
export { Card, CardHeading, type CardProps } from "./Card";
export { TextField, TextInput, type TextFieldProps } from "./TextField";
export { OutsideText, type OutsideTextProps } from "./OutsideText";
export { visibleMarks } from "./visibleMarks";
export { cutMarks, isolated, loaderVersionText, LOADER_VERSION_CHARS } from "./cutMarks";
export { tooltipText } from "./tooltipText";
export { EmojiText } from "./EmojiText";
export { emojiParts, isSelector } from "./emojiParts";
export { PartsText } from "./PartsText";
export { outside, plainText, type TextPart, type TextParts } from "./textParts";
