import { describe, expect, test } from "vitest";
import { cutMarks, loaderVersionText } from "./cutMarks";
import { tooltipText } from "./tooltipText";

describe("tooltipText", () => {
  test.each([
    ["a failure mark", "❌ Failed to download mod: Not Found", "Failed to download mod: Not Found"],
    ["a mark with its selector", "⚠️ Mod already exists", "Mod already exists"],
    ["emoji inside a name", "Farm 👩🏽‍🌾 Helper 🏴󠁧󠁢󠁳󠁣󠁴󠁿", "Farm Helper "],
    ["a keycap and a flag", "1️⃣ 🇨🇦 first", "first"],
    ["symbols that text fonts draw", "© ⬇ ✓ v1.0", "© ⬇ ✓ v1.0"],
    ["visible marks and plain text", "Evil<U+202E>txt", "Evil<U+202E>txt"],
  ])("%s", (_, text, shown) => {
    expect(tooltipText(text)).toBe(shown);
  });
});

describe("cutMarks", () => {
  test.each([
    ["a short text stays whole", "4.1.10", 10, "4.1.10"],
    ["a text of exactly the length", "abcdefghij", 10, "abcdefghij"],
    ["a long text is cut with an ellipsis", "abcdefghijk", 10, "abcdefghij…"],
    ["a mark is never split", "abcdefg\u202Eh", 10, "abcdefg…"],
    ["an emoji sequence is never split", "abcdefgh👩‍🌾", 10, "abcdefgh…"],
    ["marks count as what they show", "\u200B\u200B", 16, "<U+200B><U+200B>"],
  ])("%s", (_, text, max, shown) => {
    expect(cutMarks(text, max)).toBe(shown);
  });

  test("the loader's version: 10,013 characters with overrides shown cut and marked", () => {
    const shown = loaderVersionText("4.1.0\u202E" + "9".repeat(10_000) + "\u200B");
    expect(shown).toBe("4.1.0<U+202E>" + "9".repeat(27) + "…");
  });
});
