// The real window against servers that drip a byte now and then (under the 60 s no-byte
// rule), break connections off, redirect in a loop or send huge valid lists: every transfer
// ends, and every failure text says what happened.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { By } from "selenium-webdriver";

import https from "node:https";

import { makeTestCa } from "../../tests/fixtures/cert-authority.mjs";
import { startRepoServer } from "../../tests/fixtures/repo-server.mjs";
import { noise } from "../../tests/fixtures/zip.mjs";
import { startApp } from "./harness.mjs";
import { navTab, openTab, waitForLine } from "./screens.mjs";
import { releaseArgs, releaseServer, tempDir } from "./servers.mjs";

const MAIN = "11111111-1111-4111-8111-111111111111";
// A minute of dripping, and a margin for a loaded machine.
const PAST_A_MINUTE_MS = 90_000;
const SLOW_NATIVE = "The download was stopped: less than 16 KiB arrived in 60 s";

async function repoServer(t, settings = {}) {
  const server = await startRepoServer({ dir: tempDir(t, "tarnwick-repo-"), ...settings });
  t.after(() => server.close());
  const { entry } = server.addMod({
    name: "Tiny Tool",
    version: "0.1",
    fileName: "TinyTool.dll",
    data: noise(1536, 3),
  });
  server.entry = entry;
  return server;
}

function stateFor(url) {
  return {
    active_profile_id: MAIN,
    profiles: [{ id: MAIN, name: "Main Farm", mods: [] }],
    backend_url: url,
  };
}

async function enabled(app, label, role = "button") {
  return (await app.byText(label, { role })).isEnabled();
}

async function chooseUpload(app, t) {
  const file = path.join(tempDir(t, "tarnwick-upload-"), "Cool-Mod_1.2.zip");
  fs.writeFileSync(file, noise(3000, 7));
  await (
    await app.byText("Mod File (.zip / .jar / .dll)", { role: "input[type=file]" })
  ).sendKeys(file);
  await (await app.byText("Version", { role: "textbox" })).sendKeys("1.2");
}

async function saveBackend(app, address) {
  await navTab(app, "Settings");
  const field = await app.byText("Backend URL", { role: "input" });
  await field.clear();
  await field.sendKeys(address);
  await (await app.byText("Save Settings", { role: "button" })).click();
  await app.byText("✅ Saved!");
}

// The longest gap between the beats of a 50 ms heartbeat in the page since `startBeat`.
const startBeat = (app) =>
  app.script(`window.__beat = { last: performance.now(), most: 0 };
    window.__beatTimer = setInterval(() => {
      const now = performance.now();
      window.__beat.most = Math.max(window.__beat.most, now - window.__beat.last);
      window.__beat.last = now;
    }, 50);`);
const longestBeat = (app) =>
  app.script("clearInterval(window.__beatTimer); return window.__beat.most;");

test("a release host that drips: leaving cancels each query, staying ends it after 30 s", async (t) => {
  const release = await releaseServer(t, { drip: 30_000 });
  const app = await startApp(t, { args: releaseArgs(release) });
  for (let i = 0; i < 12; i++) {
    await navTab(app, "SMAPI");
    await app.byText("⚙️ SMAPI Status", { role: "heading" });
    await app.waitFor(() => release.dripping === 1, { message: "the query under way" });
    await navTab(app, "Mod Browser");
    // Leaving the screen ended its query at the host.
    await app.waitFor(() => release.dripping === 0, {
      timeout: 5_000,
      message: "the query ended",
    });
  }
  assert.equal(release.requests.filter((r) => r.host === "api.github.com").length, 12);

  await navTab(app, "SMAPI");
  await app.byText("Checking…", { role: "button" });
  await waitForLine(
    app,
    "Could not fetch latest SMAPI version: The request was stopped: it took longer than 30 s",
    60_000,
  );
  assert.equal(await enabled(app, "↻ Re-check"), true);
  assert.equal(release.dripping, 0);
});

test("a mod download and the loader's installer that drip end after a minute", async (t) => {
  const repo = await repoServer(t, { chunkSize: 1, chunkDelayMs: 30_000 });
  const release = await releaseServer(t, "v4.1.10");
  release.set({ chunkSize: 1, chunkDelayMs: 30_000 });
  const app = await startApp(t, {
    args: releaseArgs(release),
    state: stateFor(repo.url),
    setup: (home) => fs.mkdirSync(path.join(home.gameDir, "Mods"), { recursive: true }),
  });
  await (await app.byText("⬇ Install", { role: "button" })).click();
  await app.byText("Downloading…", { exact: false });
  await navTab(app, "SMAPI");
  await (await app.byText("⬇ Install SMAPI 4.1.10 Automatically", { role: "button" })).click();
  await app.byText("Downloading…");
  await app.byText(`❌ ${SLOW_NATIVE}`, { timeout: PAST_A_MINUTE_MS });
  assert.equal(await enabled(app, "↻ Re-check"), true);
  await waitForLine(app, `❌ Failed to install Tiny Tool: ${SLOW_NATIVE}`, PAST_A_MINUTE_MS);
  await navTab(app, "Mod Browser");
  assert.equal(await enabled(app, "⬇ Install"), true);
});

test("a mod list that drips ends after a minute, and Refresh works again", async (t) => {
  const repo = await repoServer(t, { dripMs: 30_000, dripOn: ["list"] });
  const app = await startApp(t, { state: stateFor(repo.url) });
  await app.byText("Loading mods from server…");
  const slow = "The server's mod list stopped arriving: less than 16 KiB came in 60 s.";
  await app.byText(`⚠️ ${slow}`, { timeout: PAST_A_MINUTE_MS });
  await waitForLine(app, `Error loading mods: ${slow}`);
  assert.equal(repo.dripping, 0);
  repo.set({ dripOn: [] });
  assert.equal(await enabled(app, "↻ Refresh"), true);
  await (await app.byText("↻ Refresh", { role: "button" })).click();
  await waitForLine(app, "Loaded 1 mod(s) from server.");
});

test("an upload answer that drips is never called silent, and the file may be stored", async (t) => {
  const repo = await repoServer(t, { dripMs: 20_000, dripOn: ["upload"] });
  const app = await startApp(t, { state: stateFor(repo.url) });
  await navTab(app, "Upload Mod");
  await chooseUpload(app, t);
  await (await app.byText("Upload Mod", { role: "main button" })).click();
  const slow =
    "The upload was stopped: the server's answer came too slowly, less than 16 KiB in 60 s. The file may already be on the server.";
  await app.byText(`❌ ${slow}`, { timeout: PAST_A_MINUTE_MS });
  await waitForLine(app, `❌ Upload failed: ${slow}`);
  // It was stored: sending it again meets the stored one.
  repo.set({ dripOn: [] });
  await (await app.byText("Upload Mod", { role: "main button" })).click();
  await app.byText("⚠️ Mod already exists on server (same hash — not re-uploaded).");
});

test("an upload and an import outlive their screens and are offered once", async (t) => {
  const repo = await repoServer(t, { hang: ["upload"], chunkSize: 256, chunkDelayMs: 400 });
  const app = await startApp(t, {
    state: stateFor(repo.url),
    setup: (h) =>
      fs.writeFileSync(
        path.join(h.root, "farm.json"),
        JSON.stringify({
          id: "55555555-5555-4555-8555-555555555555",
          name: "Farm",
          mods: [
            {
              name: "Tiny Tool",
              version: "0.1",
              hash: repo.entry.hash,
              file_name: "TinyTool.dll",
            },
          ],
        }),
      ),
  });
  await navTab(app, "Upload Mod");
  await chooseUpload(app, t);
  await (await app.byText("Upload Mod", { role: "main button" })).click();
  for (let i = 0; i < 3; i++) {
    await navTab(app, "Profiles");
    await navTab(app, "Upload Mod");
    const button = await app.byText("Uploading…", { role: "main button" });
    assert.equal(await button.isEnabled(), false);
    assert.equal(
      await (await app.byText("Version", { role: "textbox" })).getAttribute("value"),
      "1.2",
    );
  }
  assert.equal(repo.requests.filter((r) => r.operation === "upload").length, 1);

  await navTab(app, "Config");
  await app.queueDialogAnswer(path.join(app.home.root, "farm.json"));
  await (await app.byText("⬆ Import Config", { role: "button" })).click();
  const progress = async () => (await app.driver.findElements(By.css(".sdv-blink")))[0]?.getText();
  await app.waitFor(async () => /^Downloading Tiny Tool v0\.1…/.test((await progress()) ?? ""), {
    message: "the import's progress",
  });
  await navTab(app, "Profiles");
  await navTab(app, "Config");
  assert.equal(await enabled(app, "Importing…"), false);
  assert.match((await progress()) ?? "", /^Downloading Tiny Tool v0\.1… \d+% \(1\/1\)$/);
  await app.byText('✅ Profile "Farm" imported. 1 mod(s) downloaded.', { timeout: 30_000 });
  assert.equal(await enabled(app, "⬆ Import Config"), true);
  assert.equal(repo.requests.filter((r) => r.operation === "download").length, 1);
});

test("failures name what happened: a connection broken off, a redirect loop, no web address", async (t) => {
  const repo = await repoServer(t, { reset: ["list", "upload"] });
  const origin = repo.url;
  const app = await startApp(t, { state: stateFor(repo.url) });
  const brokeOff = `The connection to the server at ${origin} broke off before its answer was complete.`;
  await app.byText(`⚠️ ${brokeOff}`, { timeout: 30_000 });
  await navTab(app, "Upload Mod");
  await chooseUpload(app, t);
  await (await app.byText("Upload Mod", { role: "main button" })).click();
  await app.byText(`❌ Network error during upload: ${brokeOff}`, { timeout: 30_000 });

  repo.set({ reset: [], redirectLoop: true });
  await navTab(app, "Mod Browser");
  await app.byText(
    `⚠️ The server at ${origin} answered with a redirect that leads to no answer (a redirect loop, too many redirects, or a target out of reach).`,
    { timeout: 30_000 },
  );

  // A certificate the web view does not trust looks to it like a server out of reach.
  const ca = makeTestCa(["127.0.0.1"]);
  t.after(() => ca.remove());
  const secure = https.createServer({ key: ca.key, cert: ca.cert }, (req, res) => res.end("[]"));
  await new Promise((resolve) => secure.listen(0, "127.0.0.1", resolve));
  t.after(() => secure.close());
  const secureOrigin = `https://127.0.0.1:${secure.address().port}`;
  await saveBackend(app, secureOrigin);
  await navTab(app, "Mod Browser");
  await app.byText(
    `⚠️ Could not reach the server at ${secureOrigin}, or could not make a secure connection to it (Load failed)`,
    { timeout: 30_000 },
  );

  repo.set({ redirectLoop: false });
  const address = origin.replace("http://", "");
  await saveBackend(app, address);
  await navTab(app, "Mod Browser");
  await app.byText(
    `⚠️ The server address "${address}" is not a web address: it must begin with http:// or https://.`,
  );
});

test("valid lists under the bounds never hold the page; entries past them are refused", async (t) => {
  const mod = (i, name) => ({
    name,
    version: "1.0",
    size: 1,
    hash: i.toString(16).padStart(64, "0"),
    fileName: `m${i}.dll`,
  });
  const huge = JSON.stringify(Array.from({ length: 20 }, (_, i) => mod(i, "n".repeat(3 << 20))));
  const repo = await repoServer(t, { listBody: huge });
  const app = await startApp(t, { state: stateFor(repo.url) });
  await startBeat(app);
  await app.byText(
    "⚠️ The server's mod list has an entry past the page's bounds: each entry at most 1 MiB, each name, version, hash and file name at most 4,096 characters.",
    { timeout: 60_000 },
  );
  const refused = await longestBeat(app);
  assert.ok(refused < 500, `the page stopped for ${refused} ms`);

  // 3,000 entries whose name and version are at the bound (24 MiB).
  const longest = Array.from({ length: 3000 }, (_, i) => ({
    ...mod(i, `${i} ${"n".repeat(4096)}`.slice(0, 4096)),
    version: "v".repeat(4096),
  }));
  repo.set({ listBody: JSON.stringify(longest) });
  await startBeat(app);
  await (await app.byText("↻ Refresh", { role: "button" })).click();
  await waitForLine(app, "Loaded 3000 mod(s) from server.", 60_000);
  await app.driver.executeScript(
    "return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));",
  );
  const loaded = await longestBeat(app);
  assert.ok(loaded < 500, `the page stopped for ${loaded} ms`);
  t.diagnostic(
    `longest beat: ${Math.round(refused)} ms refusing, ${Math.round(loaded)} ms loading`,
  );
});
