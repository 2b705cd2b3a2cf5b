import { describe, expect, it } from "vitest";
import type { Profile } from "../native/records";
import { stateExpander } from "./shortState";

const profile = (id: string): Profile => ({ id, name: `Profile ${id}`, mods: [] });
const head = (active: string | null) => ({
  active_profile_id: active,
  profiles: [],
  backend_url: "http://127.0.0.1:5000",
});

describe("stateExpander", () => {
  it("rebuilds each state, keeping the objects of the profiles named by index", () => {
    const expand = stateExpander();
    const first = expand({ head: head("a"), items: [profile("a"), profile("b")] });
    expect(first).toEqual({ ...head("a"), profiles: [profile("a"), profile("b")] });
    const second = expand({ head: head("b"), items: [1, profile("c"), 0] });
    expect(second.active_profile_id).toBe("b");
    expect(second.profiles.map((p) => p.id)).toEqual(["b", "c", "a"]);
    expect(second.profiles[0]).toBe(first.profiles[1]);
    expect(second.profiles[2]).toBe(first.profiles[0]);
    // Indexes refer to the last state only.
    const third = expand({ head: head(null), items: [1] });
    expect(third.profiles[0]).toBe(second.profiles[1]);
  });
});
