import { describe, expect, it } from "vitest";
import type { AppState, ModRef, Profile } from "../native/records";
import { shareState } from "./shareState";

const mod = (n: number): ModRef => ({
  name: `Mod ${n}`,
  version: "1.0",
  hash: `h${n}`,
  file_name: `M${n}.dll`,
});
const profile = (id: string, mods: number[], name = id): Profile => ({
  id,
  name,
  mods: mods.map(mod),
});
const state = (profiles: Profile[], active: string | null = "a"): AppState => ({
  active_profile_id: active,
  profiles,
  backend_url: "http://127.0.0.1:5000",
});
// A fresh copy, as a new answer parsed from JSON would be.
const answer = (s: AppState): AppState => JSON.parse(JSON.stringify(s)) as AppState;

describe("shareState", () => {
  const held = state([profile("a", [1, 2]), profile("b", [3]), profile("c", [])]);

  it("keeps the whole copy when the answer says the same", () => {
    expect(shareState(held, answer(held))).toBe(held);
  });

  it("keeps every profile but the one that changed, and its unchanged mods", () => {
    const next = shareState(
      held,
      state([profile("a", [1, 2, 4]), profile("b", [3]), profile("c", [])]),
    );
    expect(next).toEqual(state([profile("a", [1, 2, 4]), profile("b", [3]), profile("c", [])]));
    expect(next.profiles[0]).not.toBe(held.profiles[0]);
    expect(next.profiles[0]!.mods[0]).toBe(held.profiles[0]!.mods[0]);
    expect(next.profiles[0]!.mods[1]).toBe(held.profiles[0]!.mods[1]);
    expect(next.profiles[1]).toBe(held.profiles[1]);
    expect(next.profiles[2]).toBe(held.profiles[2]);
  });

  it.each<[string, AppState, (next: AppState) => void]>([
    [
      "a rename",
      state([profile("a", [1, 2], "Renamed"), profile("b", [3]), profile("c", [])]),
      (next) => {
        expect(next.profiles[0]!.name).toBe("Renamed");
        expect(next.profiles[0]!.mods).toBe(held.profiles[0]!.mods);
      },
    ],
    [
      "a deleted profile before others",
      state([profile("b", [3]), profile("c", [])], "b"),
      (next) => {
        expect(next.profiles[0]).toBe(held.profiles[1]);
        expect(next.profiles[1]).toBe(held.profiles[2]);
      },
    ],
    [
      "a switch",
      state(
        held.profiles.map((p) => ({ ...p, mods: [...p.mods] })),
        "c",
      ),
      (next) => {
        expect(next.active_profile_id).toBe("c");
        expect(next.profiles).toBe(held.profiles);
      },
    ],
    [
      "a removed mod",
      state([profile("a", [2]), profile("b", [3]), profile("c", [])]),
      (next) => {
        expect(next.profiles[0]!.mods).toEqual([mod(2)]);
        expect(next.profiles[0]!.mods[0]).toBe(held.profiles[0]!.mods[1]);
      },
    ],
    [
      "a changed field of a mod",
      state([
        { ...profile("a", [1, 2]), mods: [mod(1), { ...mod(2), version: "2.0" }] },
        profile("b", [3]),
        profile("c", []),
      ]),
      (next) => {
        expect(next.profiles[0]!.mods[1]!.version).toBe("2.0");
        expect(next.profiles[0]!.mods[0]).toBe(held.profiles[0]!.mods[0]);
      },
    ],
    [
      "mods in another order",
      state([profile("a", [2, 1]), profile("b", [3]), profile("c", [])]),
      (next) => {
        expect(next.profiles[0]!.mods[0]).toBe(held.profiles[0]!.mods[1]);
        expect(next.profiles[0]!.mods[1]).toBe(held.profiles[0]!.mods[0]);
      },
    ],
  ])("takes %s and shares the rest", (_, given, check) => {
    const next = shareState(held, answer(given));
    expect(next).toEqual(given);
    check(next);
  });
});
