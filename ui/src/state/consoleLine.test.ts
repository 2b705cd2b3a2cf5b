import { describe, expect, it } from "vitest";
import { consoleLine } from "./consoleLine";

describe("consoleLine", () => {
  it.each([
    [new Date(2026, 0, 1, 9, 5, 9), "Mod removed.", "[09:05:09] Mod removed."],
    [new Date(2026, 0, 1, 0, 0, 0), "x", "[00:00:00] x"],
    [new Date(2026, 0, 1, 23, 59, 59), "two\nlines", "[23:59:59] two\nlines"],
    [new Date(2026, 0, 1, 12, 30, 7), "", "[12:30:07] "],
  ])("%s %j", (at, message, line) => {
    expect(consoleLine(message, at)).toBe(line);
  });
});
