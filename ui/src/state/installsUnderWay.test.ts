import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { InstallsUnderWay } from "./installsUnderWay";

// Animation frames run when the test says so.
let frames: (() => void)[] = [];
beforeEach(() => {
  frames = [];
  vi.stubGlobal("requestAnimationFrame", (run: () => void) => frames.push(run));
});
afterEach(() => vi.unstubAllGlobals());
const nextFrame = () => frames.splice(0).forEach((run) => run());

// An install whose progress and end the test drives.
function held<T>() {
  let progress: (pct: number) => void = () => undefined;
  let end: (outcome: T) => void = () => undefined;
  let fail: (failure: unknown) => void = () => undefined;
  const work = (report: (pct: number) => void) => {
    progress = report;
    return new Promise<T>((resolve, reject) => {
      end = resolve;
      fail = reject;
    });
  };
  return {
    work,
    progress: (pct: number) => progress(pct),
    end: (o: T) => end(o),
    fail: (f: unknown) => fail(f),
  };
}

describe("InstallsUnderWay", () => {
  it("starts a key once while it runs, and again after its end", async () => {
    const installs = new InstallsUnderWay<string>();
    const first = held<string>();
    const run = installs.run("abc", first.work);
    expect(run).not.toBeNull();
    expect(installs.run("abc", held<string>().work)).toBeNull();
    expect([...installs.getSnapshot()]).toEqual([["abc", 0]]);
    const ends: [string, string][] = [];
    installs.onEnd((key, outcome) => ends.push([key, outcome]));
    first.end("done");
    await expect(run).resolves.toBe("done");
    expect(installs.has("abc")).toBe(false);
    expect(ends).toEqual([["abc", "done"]]);
    expect(installs.run("abc", held<string>().work)).not.toBeNull();
  });

  it("tells shares once per frame, a full share at once, and drops a share after the end", async () => {
    const installs = new InstallsUnderWay<string>();
    let told = 0;
    installs.subscribe(() => told++);
    const install = held<string>();
    const run = installs.run("abc", install.work)!;
    expect(told).toBe(1);
    install.progress(10);
    install.progress(42);
    expect(installs.getSnapshot().get("abc")).toBe(0);
    nextFrame();
    expect(installs.getSnapshot().get("abc")).toBe(42);
    expect(told).toBe(2);
    install.progress(100);
    expect(installs.getSnapshot().get("abc")).toBe(100);
    expect(told).toBe(3);
    install.progress(50);
    install.end("done");
    await run;
    nextFrame();
    expect(installs.getSnapshot().size).toBe(0);
    expect(told).toBe(4);
  });

  it("a failing work ends its install and passes the failure on", async () => {
    const installs = new InstallsUnderWay<string>();
    const install = held<string>();
    const run = installs.run("abc", install.work)!;
    install.fail("broken");
    await expect(run).rejects.toBe("broken");
    expect(installs.has("abc")).toBe(false);
  });
});
