// The heights of a long list's rows, for drawing only the rows in view: each row's height is
// an estimate until it has been measured. Offsets and the row at an offset take O(log n)
// (a Fenwick tree of the heights), so a list of 100,000 rows scrolls as lightly as a short one.
export class RowHeights {
  private readonly heights: Float64Array;
  private readonly measured: Uint8Array;
  private readonly tree: Float64Array;
  private estimate: number;

  constructor(
    readonly count: number,
    estimate: number,
  ) {
    this.heights = new Float64Array(count).fill(estimate);
    this.measured = new Uint8Array(count);
    this.tree = new Float64Array(count + 1);
    this.estimate = estimate;
    this.build();
  }

  height(index: number): number {
    return this.heights[index] ?? 0;
  }

  // Takes a row's measured height; answers whether anything changed.
  set(index: number, height: number): boolean {
    if (index < 0 || index >= this.count) return false;
    this.measured[index] = 1;
    const delta = height - this.heights[index]!;
    if (delta === 0) return false;
    this.heights[index] = height;
    for (let i = index + 1; i <= this.count; i += i & -i) this.tree[i]! += delta;
    return true;
  }

  // A better estimate for every row not measured yet; answers whether anything changed.
  setEstimate(estimate: number): boolean {
    if (estimate === this.estimate) return false;
    this.estimate = estimate;
    for (let i = 0; i < this.count; i++) if (!this.measured[i]) this.heights[i] = estimate;
    this.build();
    return true;
  }

  // The sum of the heights of the rows before `index`.
  offsetOf(index: number): number {
    let sum = 0;
    for (let i = Math.min(Math.max(index, 0), this.count); i > 0; i -= i & -i) sum += this.tree[i]!;
    return sum;
  }

  total(): number {
    return this.offsetOf(this.count);
  }

  // The row that covers the offset `y`: the first row when `y` lies above the list, the last
  // when below it.
  indexAt(y: number): number {
    if (this.count === 0) return 0;
    let index = 0;
    let rest = y;
    for (let step = 1 << Math.floor(Math.log2(this.count)); step > 0; step >>= 1) {
      const next = index + step;
      if (next <= this.count && this.tree[next]! <= rest) {
        index = next;
        rest -= this.tree[next]!;
      }
    }
    return Math.min(index, this.count - 1);
  }

  private build(): void {
    this.tree.fill(0);
    for (let i = 1; i <= this.count; i++) {
      this.tree[i]! += this.heights[i - 1]!;
      const parent = i + (i & -i);
      if (parent <= this.count) this.tree[parent]! += this.tree[i]!;
    }
  }
}

export interface RowRange {
  first: number;
  // One past the last row to draw.
  end: number;
}

// The rows that meet the band from `top` to `bottom` (offsets within the list) widened by
// `margin` on both sides.
export function rowsInView(
  rows: RowHeights,
  top: number,
  bottom: number,
  margin: number,
): RowRange {
  if (rows.count === 0 || bottom + margin < 0 || top - margin >= rows.total()) {
    return { first: 0, end: 0 };
  }
  return {
    first: rows.indexAt(top - margin),
    end: rows.indexAt(bottom + margin) + 1,
  };
}
