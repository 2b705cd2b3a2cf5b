// The Config screen in the real window: export to a chosen file, import a profile file with
// its mods fetched from the repository server, and the import's failures.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import { By } from "selenium-webdriver";

import { startRepoServer } from "../../tests/fixtures/repo-server.mjs";
import { makeZip } from "../../tests/fixtures/zip.mjs";
import { sleep, startApp } from "./harness.mjs";
import { cardTexts, openTab, screenLines } from "./screens.mjs";

const JSON_FILTER = [{ name: "JSON Config", extensions: ["json"] }];

function stateWith(profiles, extra = {}) {
  return {
    active_profile_id: profiles[0]?.id ?? null,
    profiles,
    backend_url: "http://127.0.0.1:5000",
    ...extra,
  };
}

// Clicks the import with the dialog answered by `file`; waits for the import's last line.
async function importFile(app, lines, file) {
  const before = (await lines()).length;
  await app.queueDialogAnswer(file);
  await (await app.byText("⬆ Import Config", { role: "button" })).click();
  return app.waitFor(
    async () => {
      const written = (await lines()).slice(before);
      const last = written.at(-1) ?? "";
      return /^(❌ Import failed: |✅ Profile |Import cancelled\.)/.test(last) && written;
    },
    { timeout: 20_000, message: `the import of ${file}` },
  );
}

test("config: export proposes the name with one _ per white-space run and writes the file", async (t) => {
  const id = "33333333-3333-4333-8333-333333333333";
  const name = "My  Cool\t\tFarm";
  const mod = { name: "Lantern", version: "1.0", hash: "cd".repeat(32), file_name: "Lantern.dll" };
  const app = await startApp(t, { state: stateWith([{ id, name, mods: [mod] }]) });
  const lines = () => screenLines(app);
  await openTab(app, "Config");
  // The tabs of the name are control characters: the card and the console show them as marks.
  const shown = "My  Cool<U+0009><U+0009>Farm";
  assert.ok((await cardTexts(app, "Export Config")).includes(`Active profile: ${shown} (1 mods)`));

  const out = path.join(app.home.root, "farm.json");
  await app.queueDialogAnswer(out);
  await (await app.byText("⬇ Export Config", { role: "button" })).click();
  await app.byText(`✅ Config exported to: ${out}`);
  const expected = await app.invoke("export_profile_config", { profileId: id });
  assert.equal(fs.readFileSync(out, "utf8"), expected.ok);

  const files = fs.readdirSync(app.home.root).sort();
  await (await app.byText("⬇ Export Config", { role: "button" })).click();
  await app.byText("Export cancelled.");
  assert.deepEqual(fs.readdirSync(app.home.root).sort(), files);

  const dialog = {
    action: "save_file",
    filters: JSON_FILTER,
    defaultPath: "My_Cool_Farm_mods.json",
  };
  assert.deepEqual(await app.desktopLog(), [dialog, dialog]);
  assert.deepEqual(await lines(), [
    `Exporting profile "${shown}"…`,
    `✅ Profile "${shown}" exported to ${out}.`,
    `Exporting profile "${shown}"…`,
    "Export cancelled.",
  ]);
});

test("config: import fetches each listed mod once, unpacks a zip mod into its folder again and goes on past a refused one", async (t) => {
  const server = await startRepoServer({
    dir: fs.mkdtempSync(path.join(os.tmpdir(), "tarnwick-repo-")),
  });
  t.after(() => server.close());
  const plainBytes = Buffer.alloc(64 * 1024, "p");
  const zipFiles = { "Zipped/manifest.json": '{"Name":"Zipped"}', "Zipped/Zipped.dll": "dll" };
  const [plain, zipped] = server
    .addMods([
      { name: "Plain", version: "1.0", fileName: "Plain.dll", data: plainBytes },
      {
        name: "Zipped",
        version: "2.0",
        fileName: "Zipped.zip",
        data: makeZip(Object.entries(zipFiles).map(([name, data]) => ({ name, data }))),
      },
    ])
    .map(({ entry }) => entry);
  // Slow enough to see the download's percentage on the screen.
  server.set({ chunkSize: 16 * 1024, chunkDelayMs: 150 });

  const ref = (entry, fileName = entry.fileName) => ({
    name: entry.name,
    version: entry.version,
    hash: entry.hash,
    file_name: fileName,
  });
  // A name the native side refuses fails that mod alone.
  const refused = {
    name: "Sneaky",
    version: "0.1",
    hash: "ef".repeat(32),
    file_name: "../Sneaky.dll",
  };
  const refusal = "Invalid entry name '../Sneaky.dll': the name holds a path separator";
  const listed = [ref(plain), ref(zipped, "Zipped.zip_extracted"), refused, ref(plain)];
  const taken = { id: "44444444-4444-4444-8444-444444444444", name: "Farm", mods: [] };
  const app = await startApp(t, {
    state: stateWith([taken], { backend_url: server.url }),
    setup: (h) =>
      fs.writeFileSync(
        path.join(h.root, "farm.json"),
        JSON.stringify({ id: "55555555-5555-4555-8555-555555555555", name: "Farm", mods: listed }),
      ),
  });
  const lines = () => screenLines(app);
  await openTab(app, "Config");
  const file = path.join(app.home.root, "farm.json");

  await app.queueDialogAnswer(file);
  await (await app.byText("⬆ Import Config", { role: "button" })).click();
  await app.byText("Importing…", { role: "button" });
  await app.waitFor(
    async () =>
      /^Downloading Plain v1\.0… \d+% \(1\/4\)$/.test(
        await (await app.driver.findElement(By.css(".sdv-blink"))).getText(),
      ),
    { message: "the download's percentage", timeout: 10_000 },
  );
  const summary =
    '✅ Profile "Farm (Imported)" imported. 2 mod(s) downloaded. 1 already installed. ⚠️ 1 mod(s) could not be installed.';
  await app.byText(summary, { timeout: 20_000 });

  const region = await app.byText("Import Config", { role: "region" });
  const rows = await Promise.all(
    (await region.findElements(By.css("li"))).map((row) => row.getText()),
  );
  assert.deepEqual(rows, [
    "✅ Plain v1.0",
    "✅ Zipped v2.0",
    `⚠️ Sneaky v0.1 — ${refusal}`,
    "⏭️ Plain v1.0 — already installed",
  ]);
  // On the error row only the error text is red.
  const red = await region.findElements(By.css("li .text-sdv-fail"));
  assert.deepEqual(await Promise.all(red.map((el) => el.getText())), [refusal]);

  const created = app.readState().profiles[1];
  assert.equal(created.name, "Farm (Imported)");
  assert.deepEqual(created.mods, listed);
  const mods = app.tree(path.join(app.home.appDir, "profiles", created.id, "Mods"));
  assert.ok(mods["Plain.dll"] === plainBytes.toString(), "Plain.dll holds the served bytes");
  assert.deepEqual(
    { ...mods, "Plain.dll": "<plain>" },
    {
      "Plain.dll": "<plain>",
      "Zipped.zip_extracted": "<dir>",
      "Zipped.zip_extracted/Zipped": "<dir>",
      "Zipped.zip_extracted/Zipped/Zipped.dll": "dll",
      "Zipped.zip_extracted/Zipped/manifest.json": zipFiles["Zipped/manifest.json"],
    },
  );
  const downloads = server.requests.filter((r) => r.operation === "download").map((r) => r.path);
  assert.deepEqual(downloads, [`/api/mods/${plain.hash}`, `/api/mods/${zipped.hash}`]);

  assert.deepEqual(await lines(), [
    "Starting profile import…",
    `Reading config file: ${file}`,
    'Importing profile "Farm"…',
    'Profile "Farm" imported.',
    'Profile "Farm (Imported)" created. Processing 4 mod(s)…',
    "Downloading Plain v1.0… (1/4)",
    "Downloading Plain v1.0…",
    "Downloaded and installed Plain v1.0.",
    "✅ Plain v1.0 downloaded and installed.",
    "Downloading Zipped v2.0… (2/4)",
    "Downloading Zipped v2.0…",
    "Downloaded and installed Zipped v2.0.",
    "✅ Zipped v2.0 downloaded and installed.",
    "Downloading Sneaky v0.1… (3/4)",
    "Downloading Sneaky v0.1…",
    `❌ Sneaky v0.1 failed: ${refusal}`,
    "⏭️ Plain v1.0 — already installed, skipped.",
    summary,
  ]);
});

test("config: an import of a file that is not a profile shows why and creates nothing", async (t) => {
  const files = {
    "list.json": '[{"name":"Farm","mods":[]}]',
    "no-mods.json": '{"name":"Farm"}',
    "empty-name.json": '{"name":"","mods":[]}',
    "not-json.json": "not json",
    "null.json": "null",
    "no-id.json": '{"name":"Farm","mods":[]}',
  };
  const app = await startApp(t, {
    state: stateWith([]),
    setup: (h) => {
      for (const [name, text] of Object.entries(files)) {
        fs.writeFileSync(path.join(h.root, name), text);
      }
    },
  });
  const lines = () => screenLines(app);
  await openTab(app, "Config");
  const failure = async (name) => {
    const written = await importFile(app, lines, path.join(app.home.root, name));
    const text = written.at(-1).replace("❌ Import failed: ", "");
    await app.byText(`❌ ${text}`);
    return text;
  };

  for (const name of ["list.json", "no-mods.json", "empty-name.json"]) {
    assert.equal(await failure(name), "Invalid config file format.", name);
  }
  assert.match(await failure("not-json.json"), /^JSON Parse error: /);
  assert.match(await failure("null.json"), /^null is not an object \(evaluating '.+\.name'\)$/);
  assert.match(await failure("no-id.json"), /^Failed to parse profile configuration: ./);

  assert.deepEqual(await importFile(app, lines, null), [
    "Starting profile import…",
    "Import cancelled.",
  ]);
  await app.byText("Import cancelled.");
  assert.deepEqual(app.readState()?.profiles ?? [], []);
  const opened = (await app.desktopLog()).map(({ action, filters, multiple }) => ({
    action,
    filters,
    multiple,
  }));
  assert.equal(opened.length, 7);
  for (const entry of opened) {
    assert.deepEqual(entry, { action: "open_file", filters: JSON_FILTER, multiple: false });
  }
});

test("config: a double click on Export or Import opens one dialog and acts once", async (t) => {
  const id = "66666666-6666-4666-8666-666666666666";
  const app = await startApp(t, { state: stateWith([{ id, name: "Farm", mods: [] }]) });
  const lines = () => screenLines(app);
  await openTab(app, "Config");
  const twice = async (label) =>
    app.driver.executeScript(
      "arguments[0].click(); arguments[0].click();",
      await app.byText(label, { role: "button" }),
    );

  const out = path.join(app.home.root, "farm.json");
  // One answer each: a second dialog would be cancelled and say so.
  await app.queueDialogAnswer(out);
  await twice("⬇ Export Config");
  await app.byText(`✅ Config exported to: ${out}`);

  const file = path.join(app.home.root, "in.json");
  fs.writeFileSync(file, JSON.stringify({ id: "x", name: "Incoming", mods: [] }));
  await app.queueDialogAnswer(file);
  await twice("⬆ Import Config");
  await app.byText('✅ Profile "Incoming" imported with no mods.');
  await sleep(300);

  assert.deepEqual(
    (await app.desktopLog()).map((entry) => entry.action),
    ["save_file", "open_file"],
  );
  assert.deepEqual(
    app.readState().profiles.map((p) => p.name),
    ["Farm", "Incoming"],
  );
  const written = await lines();
  assert.equal(written.filter((l) => l === "Starting profile import…").length, 1);
  assert.ok(!written.some((l) => l.endsWith("cancelled.")), JSON.stringify(written));
});

test("config: an import finds its own profile when a create lands before its answer", async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tarnwick-repo-"));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const server = await startRepoServer({ dir });
  t.after(() => server.close());
  const { entry } = server.addMod({
    name: "Lamp",
    version: "1",
    fileName: "Lamp.dll",
    data: Buffer.alloc(4096, "l"),
  });
  const mod = { name: "Lamp", version: "1", hash: entry.hash, file_name: "Lamp.dll" };
  const farm = { id: "88888888-8888-4888-8888-888888888888", name: "Farm", mods: [] };
  const app = await startApp(t, {
    state: stateWith([farm], { backend_url: server.url }),
    setup: (h) =>
      fs.writeFileSync(
        path.join(h.root, "in.json"),
        JSON.stringify({ id: farm.id, name: "Incoming", mods: [mod] }),
      ),
  });
  await openTab(app, "Config");
  await app.queueDialogAnswer(path.join(app.home.root, "in.json"));
  // In one go, before the import's first answer: its click, then the Profiles tab and a
  // create there, which the native side carries out before the import.
  await app.script(`
    const button = (text) => [...document.querySelectorAll("button")].find((b) => b.textContent.includes(text));
    button("⬆ Import Config").click();
    button("Profiles").click();
    const field = document.querySelector('input[placeholder="Profile name…"]');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, "Interloper");
    field.dispatchEvent(new Event("input", { bubbles: true }));
    button("+ Create").click();`);
  await app.waitFor(
    async () => (await app.consoleMessages()).some((l) => l.startsWith("✅ Profile ")),
    { timeout: 20_000, message: "the import's end" },
  );
  const messages = await app.consoleMessages();
  assert.ok(messages.includes('Profile "Interloper" created.'), JSON.stringify(messages));
  assert.ok(
    messages.includes('Profile "Incoming" created. Processing 1 mod(s)…'),
    JSON.stringify(messages),
  );
  const [, interloper, imported] = app.readState().profiles;
  assert.deepEqual(
    [interloper.name, imported.name, interloper.mods, imported.mods],
    ["Interloper", "Incoming", [], [mod]],
  );
  assert.deepEqual(app.tree(path.join(app.home.appDir, "profiles", imported.id, "Mods")), {
    "Lamp.dll": "l".repeat(4096),
  });
});
