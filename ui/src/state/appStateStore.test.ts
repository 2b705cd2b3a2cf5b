import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { defaultState, type AppState, type ModRef } from "../native/records";
import { AppStateStore } from "./appStateStore";
import { NATIVE_LINGER_MS } from "./downloadModWithProgress";
import { FakeNative, settle, type Call } from "./fakeNative";

// The native subscription outlives the last download by this long.
const lingered = () => new Promise((resolve) => setTimeout(resolve, NATIVE_LINGER_MS + 20));

const mod: ModRef = { name: "Cool Mod", version: "1.2", hash: "abc", file_name: "Cool.zip" };
const one: AppState = {
  active_profile_id: "p1",
  profiles: [{ id: "p1", name: "Main", mods: [] }],
  backend_url: "http://127.0.0.1:5000",
};

let native: FakeNative;
let lines: string[];
let store: AppStateStore;

beforeEach(() => {
  native = new FakeNative();
  native.install();
  lines = [];
  store = new AppStateStore((m) => lines.push(m));
});

async function started(state: AppState = one): Promise<void> {
  store.start();
  native.take("load_profiles").resolve(state);
  native.take("detect_smapi").resolve({ installed: false, version: null, path: null });
  await settle();
  lines.length = 0;
}

describe("start-up", () => {
  it("takes the answers in either order", async () => {
    store.start();
    store.start(); // once for the page's life
    expect(lines).toEqual(["Loading profiles…"]);
    expect(native.calls.map((c) => c.cmd)).toEqual(["load_profiles", "detect_smapi"]);
    native.take("detect_smapi").resolve({ installed: true, version: null, path: "/g" });
    await settle();
    expect(store.getSnapshot().loading).toBe(true);
    native.take("load_profiles").resolve(one);
    await settle();
    expect(lines).toEqual([
      "Loading profiles…",
      "SMAPI detected: vunknown.",
      "Loaded 1 profile(s). Active: Main.",
    ]);
    expect(store.getSnapshot()).toMatchObject({ loading: false, state: one });
  });

  it.each([
    ["a failure", (c: { reject: (e: unknown) => void }) => c.reject("boom")],
    ["an answer without a profile list", (c: { resolve: (v: unknown) => void }) => c.resolve({})],
  ])("falls back to the default state on %s", async (_, answer) => {
    store.start();
    answer(native.take("load_profiles") as never);
    native.take("detect_smapi").reject("no");
    await settle();
    expect(lines).toEqual([
      "Loading profiles…",
      "Failed to load profiles — using defaults.",
      "SMAPI detection failed.",
    ]);
    expect(store.getSnapshot()).toEqual({
      loading: false,
      state: defaultState(),
      smapiInfo: { installed: false, version: null, path: null },
    });
  });

  it("names no active profile when the id lists none", async () => {
    store.start();
    native.take("load_profiles").resolve({ ...one, active_profile_id: "gone" });
    await settle();
    expect(lines).toContain("Loaded 1 profile(s). Active: none.");
  });
});

describe("operations", () => {
  it("write a line before and after, and take the answer whole", async () => {
    await started();
    const created = store.createProfile("Second");
    const call = native.take("create_profile");
    expect(call.args).toEqual({ name: "Second" });
    expect(lines).toEqual(['Creating profile "Second"…']);
    const answer = { ...one, profiles: [...one.profiles, { id: "p2", name: "Second", mods: [] }] };
    call.resolve(answer);
    await created;
    expect(lines).toEqual(['Creating profile "Second"…', 'Profile "Second" created.']);
    expect(store.getSnapshot().state).toEqual(answer);
  });

  it("pass a failure on unchanged and keep the copy", async () => {
    await started();
    const before = store.getSnapshot().state;
    const created = store.createProfile("X");
    native.take("create_profile").reject("Failed to read state.json: bad");
    await expect(created).rejects.toBe("Failed to read state.json: bad");
    expect(lines).toEqual(['Creating profile "X"…']);
    expect(store.getSnapshot().state).toBe(before);
  });

  it.each([
    ["null", null],
    ["a text", "ok"],
    ["a state without profiles", { active_profile_id: null, backend_url: "u" }],
    ["a profile without mods", { ...one, profiles: [{ id: "p1", name: "Main" }] }],
    [
      "a mod without a hash",
      { ...one, profiles: [{ id: "p1", name: "M", mods: [{ name: "x" }] }] },
    ],
    ["an address that is not text", { ...one, backend_url: 5 }],
  ])("fail on an answer that is %s and keep the copy", async (_, answer) => {
    await started();
    const created = store.createProfile("X");
    native.take("create_profile").resolve(answer);
    await expect(created).rejects.toThrow(
      "The program answered with something that is not a state.",
    );
    expect(store.getSnapshot().state).toBe(one);
  });

  it("name the profile of a switch by its id when the copy lacks it", async () => {
    await started();
    const switched = store.switchProfile("nope");
    native.take("switch_profile").resolve(one);
    await switched;
    expect(lines).toEqual(['Switching to profile "nope"…', 'Active profile: "nope".']);
  });

  it("send the argument keys of each command", async () => {
    await started();
    const cases: [() => Promise<unknown>, string, object][] = [
      [
        () => store.renameProfile("p1", "New"),
        "rename_profile",
        { profileId: "p1", newName: "New" },
      ],
      [() => store.deleteProfile("p1"), "delete_profile", { profileId: "p1" }],
      [
        () => store.removeMod("p1", "abc"),
        "remove_mod_from_profile",
        { profileId: "p1", modHash: "abc" },
      ],
      [
        () => store.importProfile({ name: "N", mods: [], id: "x" }),
        "import_profile",
        { profileJson: '{"name":"N","mods":[],"id":"x"}' },
      ],
    ];
    for (const [run, cmd, args] of cases) {
      const done = run();
      await settle();
      const call = native.take(cmd);
      expect(call.args).toEqual(args);
      call.resolve(one);
      await done;
    }
    expect(lines).toEqual([
      'Renaming profile to "New"…',
      'Profile renamed to "New".',
      "Deleting profile…",
      "Profile deleted.",
      "Removing mod…",
      "Mod removed.",
      'Importing profile "N"…',
      'Profile "N" imported.',
    ]);
  });
});

describe("downloads", () => {
  // No test meets a subscription that an earlier one left lingering.
  afterEach(lingered);

  it("listen before the download, pass on their own hash, and stop listening after", async () => {
    await started();
    const seen: number[] = [];
    const done = store.downloadAndInstallMod("p1", "http://s/api/mods/abc", "Cool.zip", mod, (p) =>
      seen.push(p),
    );
    await settle();
    expect(native.listenerCount).toBe(1);
    const call = native.take("download_mod_to_profile");
    expect(call.args).toEqual({
      profileId: "p1",
      url: "http://s/api/mods/abc",
      fileName: "Cool.zip",
      modRef: mod,
    });
    native.emit("download-progress", { hash: "abc", pct: 28 });
    native.emit("download-progress", { hash: "other", pct: 50 });
    call.resolve(one);
    await done;
    native.emit("download-progress", { hash: "abc", pct: 100 }); // late: not passed on
    expect(seen).toEqual([28]);
    await lingered();
    expect(native.listenerCount).toBe(0);
    expect(lines).toEqual([
      "Downloading Cool Mod v1.2…",
      "Downloaded and installed Cool Mod v1.2.",
    ]);
  });

  it("drop the subscription when the download fails", async () => {
    await started();
    const done = store.downloadAndInstallMod("p1", "u", "f", mod);
    await settle();
    native.take("download_mod_to_profile").reject("HTTP status client error (404 Not Found)");
    await expect(done).rejects.toBe("HTTP status client error (404 Not Found)");
    await lingered();
    expect(native.listenerCount).toBe(0);
    expect(lines).toEqual(["Downloading Cool Mod v1.2…"]);
  });

  it("give both downloads of one hash every percentage", async () => {
    await started();
    const a: number[] = [];
    const b: number[] = [];
    const first = store.downloadAndInstallMod("p1", "u", "f", mod, (p) => a.push(p));
    const second = store.downloadAndInstallMod("p2", "u", "f", mod, (p) => b.push(p));
    await settle();
    // One native subscription serves both.
    expect(native.listenerCount).toBe(1);
    native.emit("download-progress", { hash: "abc", pct: 10 });
    native.emit("download-progress", { hash: "abc", pct: 20 });
    native.take("download_mod_to_profile").resolve(one);
    native.take("download_mod_to_profile").resolve(one);
    await Promise.all([first, second]);
    expect(a).toEqual([10, 20]);
    expect(b).toEqual([10, 20]);
    await lingered();
    expect(native.listenerCount).toBe(0);
  });

  it.each([
    ["reuse the native subscription for a download that follows at once", false],
    ["subscribe afresh once every download has ended a while ago", true],
  ])("%s", async (_, pause) => {
    await started();
    const a: number[] = [];
    const b: number[] = [];
    const first = store.downloadAndInstallMod("p1", "u", "f", mod, (p) => a.push(p));
    await settle();
    native.take("download_mod_to_profile").resolve(one);
    await first;
    native.emit("download-progress", { hash: "abc", pct: 99 }); // between the two: no one's
    if (pause) await lingered();
    expect(native.listenerCount).toBe(pause ? 0 : 1);
    const second = store.downloadAndInstallMod("p1", "u", "f", mod, (p) => b.push(p));
    await settle();
    expect(native.listenerCount).toBe(1);
    native.emit("download-progress", { hash: "abc", pct: 40 });
    native.take("download_mod_to_profile").resolve(one);
    await second;
    expect([a, b]).toEqual([[], [40]]);
  });
});

describe("setBackendUrl", () => {
  const address = "http://10.0.0.2:5000";
  const withMod = (state: AppState, m: ModRef = mod): AppState => ({
    ...state,
    profiles: [{ ...state.profiles[0]!, mods: [...state.profiles[0]!.mods, m] }],
  });
  const saves = () => native.calls.filter((c) => c.cmd === "save_state_cmd");

  it("saves at once while a download runs, and saves again when it answers", async () => {
    await started();
    const download = store.downloadAndInstallMod("p1", "u", "Cool.zip", mod);
    await settle();
    const saved = store.setBackendUrl(address);
    expect(lines.at(-1)).toBe("Backend URL updated to http://10.0.0.2:5000.");
    const save = native.take("save_state_cmd");
    expect(save.args).toEqual({ state: { ...one, backend_url: address } });
    save.resolve(null);
    await saved; // not held behind the download
    // The download wrote "state.json" before the save and answers with the old address.
    native.take("download_mod_to_profile").resolve(withMod(one));
    await download;
    const expected = { ...withMod(one), backend_url: address };
    expect(store.getSnapshot().state).toEqual(expected);
    expect(native.take("save_state_cmd").args).toEqual({ state: expected });
    expect(native.calls).toEqual([]);
  });

  it("sends back the members that a newer version stored", async () => {
    const newer = {
      ...one,
      profiles: [{ ...one.profiles[0]!, mods: [{ ...mod, pinned: true }], color: "red" }],
      schema: 2,
    } as unknown as AppState;
    await started(newer);
    const saved = store.setBackendUrl("http://x");
    await settle();
    const save = native.take("save_state_cmd");
    expect(save.args).toEqual({ state: { ...newer, backend_url: "http://x" } });
    save.resolve(null);
    await saved;
  });

  it("takes the answers of commands sent after the save whole", async () => {
    await started();
    const saved = store.setBackendUrl(address);
    native.take("save_state_cmd").resolve(null);
    await saved;
    const created = store.createProfile("Second");
    const answer = { ...one, backend_url: address, profiles: [...one.profiles] };
    native.take("create_profile").resolve(answer);
    await created;
    expect(store.getSnapshot().state).toStrictEqual(answer);
    expect(saves()).toEqual([]);
  });

  it("saves again for a command that answers during the second save", async () => {
    await started();
    const other: ModRef = { ...mod, hash: "def", name: "Other" };
    const first = store.downloadAndInstallMod("p1", "u", "a", mod);
    await settle();
    const saved = store.setBackendUrl(address);
    native.take("save_state_cmd").resolve(null);
    await saved;
    // Sent after the first save, still running when the second one goes out.
    const second = store.downloadAndInstallMod("p1", "u", "b", other);
    await settle();
    native.take("download_mod_to_profile").resolve(withMod(one));
    await first;
    const resave = native.take("save_state_cmd");
    // The second download wrote before that save overwrote it; its answer restores it.
    native.take("download_mod_to_profile").resolve(withMod(withMod(one), other));
    await second;
    resave.resolve(null);
    const expected = { ...withMod(withMod(one), other), backend_url: address };
    expect(store.getSnapshot().state).toEqual(expected);
    expect(native.take("save_state_cmd").args).toEqual({ state: expected });
    expect(native.calls).toEqual([]);
  });

  it("saves nothing again after a failed save, and the copy keeps the new address", async () => {
    await started();
    const download = store.downloadAndInstallMod("p1", "u", "Cool.zip", mod);
    await settle();
    const saved = store.setBackendUrl("http://x");
    const save = native.take("save_state_cmd");
    expect(save.args).toEqual({ state: { ...one, backend_url: "http://x" } });
    save.reject("Failed to read state.json: bad");
    await expect(saved).rejects.toBe("Failed to read state.json: bad");
    expect(store.getSnapshot().state.backend_url).toBe("http://x");
    native.take("download_mod_to_profile").resolve(withMod(one));
    await download;
    expect(store.getSnapshot().state).toEqual(withMod(one));
    expect(saves()).toEqual([]);
  });
});

describe("the loader", () => {
  const found = { installed: true, version: "4.1.10", path: "/g/StardewModdingAPI.exe" };
  const notFound = { installed: false, version: null, path: null };

  it.each([
    ["an answer", (c: Call) => c.resolve(found), found, "SMAPI detected: v4.1.10."],
    ["a failure", (c: Call) => c.reject("no game folder"), notFound, "SMAPI detection failed."],
    [
      "a malformed answer",
      (c: Call) => c.resolve({ installed: "yes" }),
      notFound,
      "SMAPI detection failed.",
    ],
  ])(
    "a later detection takes %s, writes its line and leaves the page's copy",
    async (_, answer, status, line) => {
      await started();
      const before = store.getSnapshot();
      const detection = store.detectSmapi();
      answer(native.take("detect_smapi"));
      expect(await detection).toEqual(status);
      expect(lines).toEqual([line]);
      expect(store.getSnapshot()).toBe(before);
    },
  );

  describe("install", () => {
    // Each test meets no subscription that an earlier download left lingering.
    beforeEach(lingered);
    afterEach(lingered);

    it("shares the downloads' subscription and passes on the loader's own progress", async () => {
      await started();
      const loader: number[] = [];
      const modPcts: number[] = [];
      const download = store.downloadAndInstallMod("p1", "u", "f", mod, (p) => modPcts.push(p));
      const install = store.installSmapi("https://host/SMAPI-4.1.10-installer.zip", (p) =>
        loader.push(p),
      );
      await settle();
      expect(native.listenerCount).toBe(1);
      const call = native.take("download_and_install_smapi");
      expect(call.args).toEqual({ url: "https://host/SMAPI-4.1.10-installer.zip" });
      native.emit("download-progress", { hash: "smapi", pct: 30 });
      native.emit("download-progress", { hash: "abc", pct: 10 });
      native.emit("download-progress", { hash: "smapi", pct: 100 });
      call.resolve(null);
      await expect(install).resolves.toBeUndefined();
      native.take("download_mod_to_profile").resolve(one);
      await download;
      expect([loader, modPcts]).toEqual([[30, 100], [10]]);
      await lingered();
      expect(native.listenerCount).toBe(0);
    });

    it("passes a failure on unchanged and drops the subscription", async () => {
      await started();
      const install = store.installSmapi("u");
      await settle();
      native.take("download_and_install_smapi").reject("Failed to extract SMAPI installer");
      await expect(install).rejects.toBe("Failed to extract SMAPI installer");
      await lingered();
      expect(native.listenerCount).toBe(0);
      expect(lines).toEqual([]);
    });
  });
});
