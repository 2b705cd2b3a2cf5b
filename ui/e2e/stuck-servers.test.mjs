// The real window against servers that stall, flood or steer: a release host that never
// answers, endless bodies, a mod list and an upload that hang, forged tags and redirects.
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import { startRepoServer } from "../../tests/fixtures/repo-server.mjs";
import { noise } from "../../tests/fixtures/zip.mjs";
import { startApp } from "./harness.mjs";
import { cardTexts, cardButton, navTab, openTab, waitForLine } from "./screens.mjs";
import { releaseArgs, releaseServer, tempDir } from "./servers.mjs";

const MAIN = "11111111-1111-4111-8111-111111111111";
const SECOND = "22222222-2222-4222-8222-222222222222";
// The stall rule and a margin for a loaded machine.
const PAST_THE_STALL_MS = 80_000;
const LATEST_FAILED = "Could not fetch latest SMAPI version: ";
const NOT_A_VERSION =
  "the release's tag_name is not a version (digits and dots, an optional pre-release suffix, at most 64 characters)";

async function repoServer(t, settings = {}) {
  const server = await startRepoServer({ dir: tempDir(t, "tarnwick-repo-"), ...settings });
  t.after(() => server.close());
  server.addMod({
    name: "Tiny Tool",
    version: "0.1",
    fileName: "TinyTool.dll",
    data: noise(1536, 3),
  });
  return server;
}

function stateFor(repo) {
  return {
    active_profile_id: MAIN,
    profiles: [
      { id: MAIN, name: "Main Farm", mods: [] },
      { id: SECOND, name: "Second", mods: [] },
    ],
    backend_url: repo.url,
  };
}

// The mod card's lines as shown.
function cardLines(app, name) {
  return app.driver.executeScript(
    `const lines = (c) => c.innerText.split("\\n").map((l) => l.trim()).filter((l) => l);
     const card = [...document.querySelectorAll(".sdv-mod-card")].find((c) => lines(c)[0] === arguments[0]);
     return card ? lines(card) : null;`,
    name,
  );
}

async function refresh(app) {
  const button = await app.byText("↻ Refresh", { role: "button" });
  assert.equal(await button.isEnabled(), true);
  await button.click();
}

test("a release host that never answers holds up no download and no switch", async (t) => {
  const repo = await repoServer(t);
  const release = await releaseServer(t, { hang: true });
  const app = await startApp(t, {
    args: releaseArgs(release),
    state: stateFor(repo),
    setup: (home) => fs.mkdirSync(path.join(home.gameDir, "Mods"), { recursive: true }),
  });
  // More waiting release queries than the program has task workers.
  const visits = Math.max(8, os.availableParallelism() + 2);
  for (let i = 0; i < visits; i++) {
    await navTab(app, "SMAPI");
    await app.byText("⚙️ SMAPI Status", { role: "heading" });
    await navTab(app, "Mod Browser");
  }
  await app.waitFor(async () => (await cardLines(app, "Tiny Tool")) !== null, {
    message: "the list",
  });
  const installButton = await app.driver.findElement({
    xpath: "//div[contains(@class,'sdv-mod-card')]//button[normalize-space()='⬇ Install']",
  });
  await installButton.click();
  await waitForLine(app, "✅ Tiny Tool v0.1 installed.");
  // Every query reached the host and still waits on it.
  await app.waitFor(
    () => release.requests.filter((r) => r.host === "api.github.com").length === visits,
    { message: "every release query sent" },
  );
  assert.deepEqual(Object.keys(app.tree(path.join(app.home.gameDir, "Mods"))), ["TinyTool.dll"]);

  await openTab(app, "Profiles");
  await (await cardButton(app, "Second", "Activate")).click();
  await app.waitFor(async () => (await cardTexts(app, "Second")).includes("● Active"), {
    timeout: 20_000,
    message: "Second active",
  });
  assert.equal(app.readState().active_profile_id, SECOND);
});

test("endless answers stop with their own text and the page goes on", async (t) => {
  const repo = await repoServer(t, { endlessList: true });
  const release = await releaseServer(t, { endless: true });
  const app = await startApp(t, { args: releaseArgs(release), state: stateFor(repo) });
  await app.byText(
    "⚠️ The server's mod list is too large: the page shows at most 250,000 mods and 64 MiB.",
    { timeout: 60_000 },
  );
  assert.equal(await cardLines(app, "Tiny Tool"), null);
  repo.set({ endlessList: false });
  await refresh(app);
  await app.waitFor(async () => (await cardLines(app, "Tiny Tool")) !== null, {
    message: "the list after the endless one",
  });

  await navTab(app, "SMAPI");
  await waitForLine(
    app,
    `${LATEST_FAILED}The response was stopped: it is larger than 4 MiB`,
    60_000,
  );
});

test("a stalled list: leaving ends it, 60 s without a byte end it, Refresh works at once", async (t) => {
  const repo = await repoServer(t, { hang: ["list"] });
  const app = await startApp(t, { state: stateFor(repo) });
  // More showings than the web view has connections to one host.
  for (let i = 0; i < 8; i++) {
    await app.byText("Loading mods from server…");
    await navTab(app, "Upload Mod");
    await app.byText("⬆️ Upload Mod", { role: "heading" });
    await navTab(app, "Mod Browser");
  }
  repo.set({ hang: [] });
  await navTab(app, "Upload Mod");
  await navTab(app, "Mod Browser");
  await app.waitFor(async () => (await cardLines(app, "Tiny Tool")) !== null, {
    message: "the list once the server answers",
  });

  repo.set({ hang: ["list"] });
  await refresh(app);
  await app.byText("Loading…", { role: "button" });
  const stalled = "The server's mod list stopped arriving: nothing came for 60 s.";
  await app.byText(`⚠️ ${stalled}`, { timeout: PAST_THE_STALL_MS });
  await waitForLine(app, `Error loading mods: ${stalled}`);
  // The last list stays, and the next Refresh goes out at once.
  assert.notEqual(await cardLines(app, "Tiny Tool"), null);
  repo.set({ hang: [] });
  await refresh(app);
  await app.waitFor(async () => (await app.allByText(`⚠️ ${stalled}`)).length === 0, {
    message: "the error gone",
  });
  await waitForLine(app, "Loaded 1 mod(s) from server.");
});

test("an upload that hangs stops after 60 s; a success that is HTML says so", async (t) => {
  const repo = await repoServer(t, { hang: ["upload"] });
  const file = path.join(tempDir(t, "tarnwick-upload-"), "Cool-Mod_1.2.zip");
  fs.writeFileSync(file, noise(3000, 7));
  const app = await startApp(t, { state: stateFor(repo) });
  await navTab(app, "Upload Mod");
  await (
    await app.byText("Mod File (.zip / .jar / .dll)", { role: "input[type=file]" })
  ).sendKeys(file);
  await (await app.byText("Version", { role: "textbox" })).sendKeys("1.2");
  const submit = () => app.byText("Upload Mod", { role: "main button" });
  await (await submit()).click();
  await app.byText("Uploading…", { role: "main button" });
  const stalled =
    "The upload was stopped: the server sent nothing back for 60 s. The file may already be on the server.";
  await app.byText(`❌ ${stalled}`, { timeout: PAST_THE_STALL_MS });
  await waitForLine(app, `❌ Upload failed: ${stalled}`);

  repo.set({ hang: [], failStatus: 200, failOn: ["upload"], failBody: "<html>Sign in</html>" });
  await (await submit()).click();
  await app.byText("❌ The server's upload answer is not JSON.");
  repo.set({ failStatus: null });
  await (await submit()).click();
  await app.byText("✅ Upload successful!");
});

test("release tags that are no short version are refused, and the installer stays on HTTPS", async (t) => {
  const release = await releaseServer(t, "../../../../evil/x?y=1#z");
  let plainRequests = 0;
  const plain = http.createServer((req, res) => {
    plainRequests++;
    res.end("plain");
  });
  await new Promise((resolve) => plain.listen(0, "127.0.0.1", resolve));
  t.after(() => plain.close());
  const app = await startApp(t, {
    args: releaseArgs(release),
    setup: (home) => fs.mkdirSync(home.gameDir, { recursive: true }),
  });
  await navTab(app, "SMAPI");
  await waitForLine(app, LATEST_FAILED + NOT_A_VERSION);
  assert.deepEqual(await app.allByText("evil", { exact: false }), []);
  assert.deepEqual([...new Set(release.requests.map((r) => r.host))], ["api.github.com"]);

  // A tag of 200,000 characters gets the same line and never reaches the screen.
  release.setLatest("4".repeat(200_000));
  await (await app.byText("↻ Re-check", { role: "button" })).click();
  await app.waitFor(
    async () =>
      (await app.consoleMessages()).filter((m) => m === LATEST_FAILED + NOT_A_VERSION).length === 2,
    { message: "the second refusal" },
  );
  const longest = await app.script(
    "return Math.max(...[...document.querySelectorAll('body *')].map((e) => e.textContent.length));",
  );
  assert.ok(longest < 10_000, `the page holds a text of ${longest} characters`);

  // A redirect of the installer from HTTPS to plain HTTP is not followed.
  release.setLatest("v4.1.10");
  release.set({ installerRedirect: `http://127.0.0.1:${plain.address().port}/x.zip` });
  await (await app.byText("↻ Re-check", { role: "button" })).click();
  await (await app.byText("⬇ Install SMAPI 4.1.10 Automatically", { role: "button" })).click();
  await app.byText(
    "❌ error following redirect for url (https://github.com/Pathoschild/SMAPI/releases/download/4.1.10/SMAPI-4.1.10-installer.zip)",
  );
  assert.equal(plainRequests, 0);
  assert.deepEqual(app.tree(app.home.gameDir), {});
});
