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
    // Format characters that make one name look like another, or hide words.
    [
      "zero-width space, word joiner and byte order mark",
      "Helper\u200BMod Helper\u2060Mod \uFEFFHelper Mod",
      "Helper<U+200B>Mod Helper<U+2060>Mod <U+FEFF>Helper Mod",
    ],
    ["a soft hyphen and a joiner between letters", "Be\u00ADta\u200D", "Be<U+00AD>ta<U+200D>"],
    [
      "tag characters spelling words",
      "Good\u{E0049}\u{E0047}\u{E004E} Mod",
      "Good<U+E0049><U+E0047><U+E004E> Mod",
    ],
    ["a presentation selector after a letter", "Beta\uFE0F", "Beta<U+FE0F>"],
    // What emoji and right-to-left names need stays: joiners, variation selectors, letters.
    ["emoji sequences and Hebrew letters", "👩‍🌾 ⚠️ שלום", "👩‍🌾 ⚠️ שלום"],
    [
      "a skin tone, a joiner and a keycap",
      "👩🏽\u200D🌾 ❤️\u200D🔥 1\uFE0F\u20E3",
      "👩🏽\u200D🌾 ❤️\u200D🔥 1\uFE0F\u20E3",
    ],
    [
      "a flag's tag sequence",
      "\u{1F3F4}\u{E0067}\u{E0062}\u{E0073}\u{E0063}\u{E0074}\u{E007F} Scots",
      "\u{1F3F4}\u{E0067}\u{E0062}\u{E0073}\u{E0063}\u{E0074}\u{E007F} Scots",
    ],
    [
      "tags after a flag that are no subdivision code",
      "\u{1F3F4}\u{E0049}\u{E0047}\u{E007F}",
      "\u{1F3F4}<U+E0049><U+E0047><U+E007F>",
    ],
    ["a joiner at the end of an emoji", "🌾\u200D", "🌾<U+200D>"],
    ["spaces stay spaces", "two  spaces", "two  spaces"],
  ])("%s", (_, text, shown) => {
    expect(visibleMarks(text)).toBe(shown);
  });
});
