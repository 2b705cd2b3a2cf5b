import { describe, expect, test } from "vitest";
import { visibleMarks } from "./visibleMarks";

describe("visibleMarks", () => {
  test.each([
    ["a plain name", "Big Harvest", "Big Harvest"],
    [
      "a line break and a return",
      "Mod\r\n[01:02:03] ✅ done",
      "Mod<U+000D><U+000A>[01:02:03] ✅ done",
    ],
    [
      "a tab, NUL, DEL and a C1 control",
      "a\tb\u0000c\u007fd\u0085e",
      "a<U+0009>b<U+0000>c<U+007F>d<U+0085>e",
    ],
    ["line and paragraph separators", "a\u2028b\u2029c", "a<U+2028>b<U+2029>c"],
    ["a right-to-left override", "Invoice\u202Egpj.dll", "Invoice<U+202E>gpj.dll"],
    [
      "isolates, embeddings and marks",
      "\u2066\u2067\u2068\u2069\u202a\u202b\u202c\u200e\u200f\u061c",
      "<U+2066><U+2067><U+2068><U+2069><U+202A><U+202B><U+202C><U+200E><U+200F><U+061C>",
    ],
    // What emoji and right-to-left names need stays: joiners, variation selectors, letters.
    ["emoji sequences and Hebrew letters", "👩‍🌾 ⚠️ שלום", "👩‍🌾 ⚠️ שלום"],
    ["spaces stay spaces", "two  spaces", "two  spaces"],
  ])("%s", (_, text, shown) => {
    expect(visibleMarks(text)).toBe(shown);
  });
});
