import { describe, expect, it } from "vitest";
import { fieldText } from "./fieldText";
import { formatSize } from "./formatSize";

it.each([
  [0, "0 B"],
  [1023, "1023 B"],
  [1024, "1.0 KB"],
  [1280, "1.3 KB"],
  [1_048_575, "1024.0 KB"],
  [1_048_576, "1.0 MB"],
  [1_572_864, "1.5 MB"],
  [5_368_709_120, "5120.0 MB"],
])("%i bytes read %s", (bytes, text) => {
  expect(formatSize(bytes)).toBe(text);
});

describe("fieldText", () => {
  it.each([
    ["1.2", "1.2"],
    [undefined, ""],
    [null, "null"],
    [7, "7"],
    [{ a: 1 }, '{"a":1}'],
  ])("shows %j as %j", (value, text) => {
    expect(fieldText(value)).toBe(text);
  });
});
