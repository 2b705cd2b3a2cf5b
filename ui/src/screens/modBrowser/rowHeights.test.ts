import { describe, expect, it } from "vitest";
import { RowHeights, rowsInView } from "./rowHeights";

// The same answers worked out by walking the rows one by one.
function naive(heights: number[]) {
  const offsetOf = (i: number) => heights.slice(0, i).reduce((a, b) => a + b, 0);
  const indexAt = (y: number) => {
    let sum = 0;
    for (let i = 0; i < heights.length; i++) {
      sum += heights[i]!;
      if (y < sum) return i;
    }
    return heights.length - 1;
  };
  return { offsetOf, indexAt };
}

describe("RowHeights", () => {
  it("answers offsets and the row at an offset as a walk over the rows does", () => {
    for (const count of [1, 2, 3, 7, 8, 9, 100]) {
      const rows = new RowHeights(count, 10);
      const heights = new Array<number>(count).fill(10);
      for (let i = 0; i < count; i += 3) {
        heights[i] = 10 + (i % 5) * 7.5;
        rows.set(i, heights[i]!);
      }
      const want = naive(heights);
      for (let i = 0; i <= count; i++) expect(rows.offsetOf(i)).toBe(want.offsetOf(i));
      const total = want.offsetOf(count);
      for (let y = -5; y < total + 20; y += 2.5) expect(rows.indexAt(y)).toBe(want.indexAt(y));
    }
  });

  it("keeps measured rows when the estimate changes", () => {
    const rows = new RowHeights(4, 100);
    rows.set(1, 50);
    expect(rows.setEstimate(80)).toBe(true);
    expect([0, 1, 2, 3].map((i) => rows.height(i))).toEqual([80, 50, 80, 80]);
    expect(rows.total()).toBe(290);
    expect(rows.indexAt(80)).toBe(1);
    expect(rows.indexAt(129.9)).toBe(1);
    expect(rows.indexAt(130)).toBe(2);
  });

  it("reaches every row of a long list", () => {
    const rows = new RowHeights(100_000, 118);
    expect(rows.total()).toBe(11_800_000);
    expect(rows.indexAt(rows.total() - 1)).toBe(99_999);
    expect(rows.indexAt(rows.offsetOf(54_321))).toBe(54_321);
  });
});

describe("rowsInView", () => {
  const rows = new RowHeights(100, 10);

  it.each([
    ["the top of the list", 0, 49, 0, { first: 0, end: 5 }],
    ["with a margin", 200, 250, 30, { first: 17, end: 29 }],
    ["a band that ends on a row's edge", 200, 249.9, 0, { first: 20, end: 25 }],
    ["the end of the list", 950, 1100, 20, { first: 93, end: 100 }],
    ["a list wholly below the band", -500, -100, 50, { first: 0, end: 0 }],
    ["a list wholly above the band", 1200, 1300, 50, { first: 0, end: 0 }],
  ])("draws %s", (_, top, bottom, margin, range) => {
    expect(rowsInView(rows, top, bottom, margin)).toEqual(range);
  });

  it("draws nothing of an empty list", () => {
    expect(rowsInView(new RowHeights(0, 10), 0, 100, 10)).toEqual({ first: 0, end: 0 });
  });
});
