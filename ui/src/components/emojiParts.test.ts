import { describe, expect, test } from "vitest";
import { emojiParts } from "./emojiParts";

describe("emojiParts", () => {
  test.each([
    ["no selector", "📦 Mod Browser", ["📦 Mod Browser"]],
    ["one after an emoji", "⚠️ Failed", ["⚠", "\uFE0F", " Failed"]],
    ["at the end", "⚙️", ["⚙", "\uFE0F"]],
    ["two in a row and two apart", "a⬆️️b🗂️", ["a⬆", "\uFE0F", "\uFE0F", "b🗂", "\uFE0F"]],
    ["the empty text", "", [""]],
  ])("%s", (_, text, parts) => {
    expect(emojiParts(text)).toEqual(parts);
    expect(emojiParts(text).join("")).toBe(text);
  });
});
