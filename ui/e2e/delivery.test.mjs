// The native side's answers and events as the page's own handlers receive them in the real
// window, while many downloads stream progress at once and inline calls go between them.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import { startRepoServer } from "../../tests/fixtures/repo-server.mjs";
import { noise } from "../../tests/fixtures/zip.mjs";
import { startApp } from "./harness.mjs";

const MAIN = "11111111-1111-4111-8111-111111111111";

test("every progress event reaches the handlers in order, before its download's answer", async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tarnwick-repo-"));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  // Ten chunks a mod, a little apart: the events of eight downloads arrive many a frame.
  const server = await startRepoServer({ dir, chunkSize: 200, chunkDelayMs: 15 });
  t.after(() => server.close());
  const mods = Array.from({ length: 8 }, (_, i) => ({
    name: `Mod ${i}`,
    version: "1.0.0",
    fileName: `Mod${i}.dll`,
    data: noise(2000, i + 1),
  }));
  server.addMods(mods);
  const entries = server.entries();
  const app = await startApp(t, {
    state: {
      active_profile_id: MAIN,
      profiles: [{ id: MAIN, name: "Main Farm", mods: [] }],
      backend_url: `${server.url}/`,
    },
  });

  const log = await app.script(
    `const [profileId, base, entries] = args;
     const log = [];
     const stop = await window.tarnwick.listen("download-progress", (e) =>
       log.push(["event", e.payload.hash, e.payload.pct]));
     const downloads = entries.map((m) =>
       window.tarnwick
         .invoke("download_mod_to_profile", {
           profileId,
           url: base + "/api/mods/" + m.hash,
           fileName: m.fileName,
           modRef: { name: m.name, version: m.version, hash: m.hash, file_name: m.fileName },
         })
         .then((state) => log.push(["answer", m.hash, state.profiles[0].mods.length])));
     // Inline calls answer while the events stream in, in the order they were sent.
     const inline = [];
     for (let i = 0; i < 20; i++) {
       inline.push(window.tarnwick.invoke("get_game_mods_dir").then(() => log.push(["inline", i])));
       await new Promise((resolve) => setTimeout(resolve, 5));
     }
     await Promise.all([...downloads, ...inline]);
     await stop();
     return log;`,
    MAIN,
    server.url,
    entries,
  );

  assert.deepEqual(
    log.filter((e) => e[0] === "inline").map((e) => e[1]),
    Array.from({ length: 20 }, (_, i) => i),
  );
  const answers = log.filter((e) => e[0] === "answer");
  assert.equal(answers.length, entries.length);
  // The installs are applied one after another: the last one to write lists them all.
  assert.equal(Math.max(...answers.map((e) => e[2])), entries.length);
  for (const { hash } of entries) {
    const own = log.filter((e) => e[1] === hash);
    const events = own.filter((e) => e[0] === "event").map((e) => e[2]);
    // One event a chunk as it was read: rising to 100, never back.
    assert.ok(events.length > 0, `${hash}: no event`);
    assert.ok(
      events.every((pct, i) => i === 0 || pct >= events[i - 1]),
      `${hash}: ${events}`,
    );
    assert.equal(events.at(-1), 100);
    assert.equal(own.at(-1)[0], "answer", `${hash}: the answer comes after every event`);
  }
});

test("each answer that carries the state gives the page the whole state, unchanged profiles as the objects it has", async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tarnwick-repo-"));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const server = await startRepoServer({ dir });
  t.after(() => server.close());
  server.addMods([{ name: "Mod A", version: "1.0.0", fileName: "ModA.dll", data: noise(500, 3) }]);
  const [entry] = server.entries();
  const OTHER = "22222222-2222-4222-8222-222222222222";
  const app = await startApp(t, {
    state: {
      active_profile_id: MAIN,
      profiles: [
        { id: MAIN, name: "Main Farm", mods: [] },
        { id: OTHER, name: "Other", mods: [], note: { kept: ["]", "}"] } },
      ],
      backend_url: `${server.url}/`,
    },
  });

  const steps = await app.script(
    `const [main, other, base, m] = args;
     const answers = [];
     const call = async (cmd, a) => answers.push(await window.tarnwick.invoke(cmd, a));
     await call("load_profiles", {});
     await call("create_profile", { name: "Third" });
     await call("rename_profile", { profileId: other, newName: "Renamed" });
     await call("download_mod_to_profile", {
       profileId: main,
       url: base + "/api/mods/" + m.hash,
       fileName: m.fileName,
       modRef: { name: m.name, version: m.version, hash: m.hash, file_name: m.fileName },
     });
     await call("delete_profile", { profileId: main });
     await call("load_profiles", {});
     // Which profiles each answer shares with the one before it.
     const shared = answers.map((a, i) =>
       i === 0 ? [] : a.profiles.map((p) => answers[i - 1].profiles.includes(p)));
     return { answers, shared };`,
    MAIN,
    OTHER,
    server.url,
    entry,
  );

  const names = steps.answers.map((a) => a.profiles.map((p) => `${p.name}:${p.mods.length}`));
  assert.deepEqual(names, [
    ["Main Farm:0", "Other:0"],
    ["Main Farm:0", "Other:0", "Third:0"],
    ["Main Farm:0", "Renamed:0", "Third:0"],
    ["Main Farm:1", "Renamed:0", "Third:0"],
    ["Renamed:0", "Third:0"],
    ["Renamed:0", "Third:0"],
  ]);
  assert.deepEqual(steps.shared, [
    [],
    [true, true, false],
    [true, false, true],
    [false, true, true],
    [true, true],
    [true, true],
  ]);
  // The last answer is the state on disk, members of other keys included.
  assert.deepEqual(steps.answers.at(-1), app.readState());
  assert.deepEqual(steps.answers.at(-1).profiles[0].note, { kept: ["]", "}"] });
});
