import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DUCK_MESSAGES, createDuckCounter } from "./duck";

describe("duck counter", () => {
  let shown: string[];
  let hidden: number;
  let click: () => void;

  beforeEach(() => {
    vi.useFakeTimers();
    shown = [];
    hidden = 0;
    click = createDuckCounter(
      { show: (m) => shown.push(m), hide: () => (hidden += 1) },
      () => 0.99,
    );
  });
  afterEach(() => vi.useRealTimers());

  it("starts on three clicks each within 800 ms and hides after 3,000 ms", () => {
    click();
    vi.advanceTimersByTime(799);
    click();
    vi.advanceTimersByTime(799);
    click();
    expect(shown).toEqual([DUCK_MESSAGES[4]]);
    vi.advanceTimersByTime(2999);
    expect(hidden).toBe(0);
    vi.advanceTimersByTime(1);
    expect(hidden).toBe(1);
  });

  it("starts over after a pause of more than 800 ms", () => {
    click();
    click();
    vi.advanceTimersByTime(801);
    click();
    expect(shown).toEqual([]);
    click();
    click();
    expect(shown).toHaveLength(1);
  });

  it("starts twice on six quick clicks; the second start does not lengthen the showing", () => {
    for (let i = 0; i < 3; i++) click();
    vi.advanceTimersByTime(1000);
    for (let i = 0; i < 3; i++) click();
    expect(shown).toHaveLength(2);
    vi.advanceTimersByTime(2000);
    expect(hidden).toBe(1); // 3,000 ms after the first start
  });

  it("picks the message from the whole part of the random fraction times five", () => {
    const picked: string[] = [];
    for (const r of [0, 0.2, 0.4, 0.6, 0.8]) {
      const c = createDuckCounter({ show: (m) => picked.push(m), hide: () => undefined }, () => r);
      c();
      c();
      c();
    }
    expect(picked).toEqual([...DUCK_MESSAGES]);
  });
});
