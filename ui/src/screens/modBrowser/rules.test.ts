import { describe, expect, it } from "vitest";
import type { ModEntry } from "../../repository";
import { countToInstall, selectedToInstall } from "./rules";

const entry = (hash: string): ModEntry => ({
  name: hash,
  version: "1",
  size: 1,
  hash,
  fileName: `${hash}.dll`,
});

describe("Install Selected", () => {
  const list = ["a", "b", "c", "d"].map(entry);
  const listed = new Set(list.map((e) => e.hash));

  it.each([
    ["nothing ticked", [], [], []],
    ["ticks in any order, taken in list order", ["d", "a"], [], ["a", "d"]],
    ["an installed tick left out", ["a", "b"], ["b"], ["a"]],
    ["a tick no longer listed left out", ["a", "gone"], [], ["a"]],
  ])("%s", (_, ticks, installedHashes, want) => {
    const selection = new Set(ticks);
    const installed = new Set(installedHashes);
    expect(selectedToInstall(list, selection, installed).map((e) => e.hash)).toEqual(want);
    expect(countToInstall(listed, selection, installed)).toBe(want.length);
  });
});
