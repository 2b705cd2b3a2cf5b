import { describe, expect, it } from "vitest";
import { dragCap, dragHeight, keyHeight } from "./consoleHeight";

describe("dragHeight", () => {
  const cap = dragCap(700); // 490
  it.each([
    // start height, start y, current y, expected
    [200, 500, 500, 200],
    [200, 500, 400, 300], // moving up makes it taller
    [200, 500, 640, 80], // would be 60: the floor
    [200, 500, 100, 490], // would be 600: the cap
  ])("from %i px at y %i to y %i gives %i px", (start, startY, y, expected) => {
    expect(dragHeight(start, startY, y, cap)).toBe(expected);
  });

  it("lets the cap win over the floor in a very low window", () => {
    expect(dragCap(100)).toBeCloseTo(70);
    expect(dragHeight(200, 50, 50, dragCap(100))).toBeCloseTo(70);
  });
});

describe("keyHeight", () => {
  const cap = dragCap(600); // 420
  it.each([
    ["ArrowUp", 200, 220],
    ["ArrowDown", 200, 180],
    ["ArrowDown", 90, 80], // the floor
    ["ArrowUp", 410, 420], // the cap
    ["ArrowUp", 500, 420], // a height above the cap comes down to it
  ])("%s from %i px gives %i px", (key, height, expected) => {
    expect(keyHeight(height, key, cap)).toBe(expected);
  });

  it("ignores other keys", () => {
    expect(keyHeight(200, "Enter", cap)).toBeNull();
  });
});
