// The SMAPI screen in the real window against the loopback release server: detection, the
// latest release, the install and update with their progress, the manual-download link.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, beforeEach, test } from "node:test";

import { loaderFiles } from "../../tests/fixtures/loader-installer.mjs";
import { startReleaseServer } from "../../tests/fixtures/release-server.mjs";
import { sleep, startApp, writeTree } from "./harness.mjs";
import { releaseArgs } from "./servers.mjs";

const NO_GAME_FOLDER =
  "Could not determine the Stardew Valley installation path. Please ensure Stardew Valley is installed.";
const MANUAL_URL = "https://github.com/Pathoschild/SMAPI/releases/latest";

let server;
before(async () => {
  server = await startReleaseServer({ latest: "v4.1.10" });
});
after(() => server.close());
beforeEach(() => {
  server.setLatest("v4.1.10");
  server.set({ chunkDelayMs: 0 });
  server.requests.length = 0;
});

// A game folder, with the loader of `version` in it unless `version` is undefined (null: a
// loader without a version).
function gameFolder(version) {
  return (home) => {
    fs.mkdirSync(home.gameDir, { recursive: true });
    if (version !== undefined) writeTree(home.gameDir, loaderFiles(version));
  };
}

// Chooses a tab by its label (the SMAPI tab's badge aside).
async function chooseTab(app, label) {
  await (await app.byText(label, { role: "nav button", exact: false })).click();
}

// Starts the program with the release server and opens the SMAPI screen; `start` counts the
// console's lines from before the screen opened.
async function openSmapi(t, options) {
  const app = await startApp(t, { args: releaseArgs(server), ...options });
  const start = (await app.consoleMessages()).length;
  await chooseTab(app, "SMAPI");
  await app.byText("⚙️ SMAPI Status", { role: "heading" });
  return { app, start };
}

// No install or update button, whatever its label.
async function assertNoInstallButton(app) {
  assert.deepEqual(await app.allByText("Automatically", { role: "button", exact: false }), []);
}

async function assertNoResultBox(app) {
  assert.deepEqual(await app.allByText("", { role: ".sdv-success, .sdv-error", exact: false }), []);
}

// Waits until the detection and the release query of the showing have both ended.
async function settled(app) {
  await app.waitFor(async () => (await app.byText("↻ Re-check", { role: "button" })).isEnabled(), {
    message: "the re-check button enabled",
  });
}

// The console's messages from the screen's opening on (the start-up lines dropped).
async function screenMessages(app, from) {
  return (await app.consoleMessages()).slice(from);
}

// Records, from now on, every change of the install's progress display and of the result box
// in the page; when a result box first shows, the console's messages at that moment go with it.
async function recordInstall(app) {
  await app.script(`
    const seen = (window.__installSeen = []);
    const snapshot = () => {
      const track = document.querySelector(".sdv-progress-track");
      const fill = track && track.firstElementChild;
      const box = document.querySelector(".sdv-success, .sdv-error");
      return {
        phase: track ? track.previousElementSibling.textContent : null,
        moving: fill ? fill.classList.contains("sdv-progress-indeterminate") : null,
        width: fill ? fill.style.width : null,
        box: box ? box.textContent : null,
      };
    };
    const record = () => {
      const now = snapshot();
      const last = seen[seen.length - 1];
      if (last && JSON.stringify(last.state) === JSON.stringify(now)) return;
      const entry = { state: now };
      if (now.box && !(last && last.state.box)) {
        const area = document.querySelector('section[aria-label="CONSOLE"]').lastElementChild;
        entry.console = [...area.children].map((r) => r.textContent.replace(/^\\[[\\d:]+\\] /, ""));
      }
      seen.push(entry);
    };
    new MutationObserver(record).observe(document.body, {
      subtree: true, childList: true, attributes: true, characterData: true,
    });`);
  return async () => app.script("return window.__installSeen;");
}

function assertLoaderInstalled(gameDir, version) {
  for (const [name, data] of Object.entries(loaderFiles(version))) {
    assert.deepEqual(fs.readFileSync(path.join(gameDir, name)), Buffer.from(data), name);
  }
}

test("no loader installed: the install of the latest release, its two phases and its lines", async (t) => {
  server.set({ chunkDelayMs: 100 });
  const { app, start } = await openSmapi(t, { setup: gameFolder(undefined) });
  const install = await app.byText("⬇ Install SMAPI 4.1.10 Automatically", { role: "button" });
  await settled(app);
  // Side by side: their lines come in the order in which they end.
  assert.deepEqual((await screenMessages(app, start)).sort(), [
    "Latest SMAPI version: 4.1.10.",
    "SMAPI not detected.",
  ]);
  await app.byText("SMAPI not detected");
  await app.byText(
    "SMAPI was not found in the default Stardew Valley installation path. You need SMAPI to run mods.",
  );

  // The query: one GET with the service's media type and the facility's own User-Agent.
  const queries = server.requests.filter((r) => r.host === "api.github.com");
  assert.equal(queries.length, 1);
  assert.equal(queries[0].headers.accept, "application/vnd.github+json");
  assert.match(queries[0].headers["user-agent"], /^Tarnwick\//);

  const seen = await recordInstall(app);
  await install.click();
  await app.byText("Installing…", { role: "button" });
  assert.equal(await (await app.byText("↻ Re-check", { role: "button" })).isEnabled(), false);
  await app.byText("✅ SMAPI 4.1.10 installed successfully!");
  await app.byText("SMAPI is installed and up-to-date");
  await app.byText("Version: 4.1.10 (latest)");
  await app.byText(`Path: ${path.join(app.home.gameDir, "StardewModdingAPI.exe")}`);
  await assertNoInstallButton(app);

  // Downloading with the moving bar, then installing with the full bar, then the success box,
  // shown only once the detection after the install had written its line.
  const states = (await seen()).map((e) => e.state);
  const phases = states.map((s) => [s.phase, s.moving, s.width, s.box]);
  assert.deepEqual(phases[0], ["Downloading…", true, "", null]);
  assert.deepEqual(phases.at(-1), [null, null, null, "✅ SMAPI 4.1.10 installed successfully!"]);
  assert.ok(phases.some((p) => p[0] === "Installing…" && p[1] === false && p[2] === "100%"));
  const firstInstalling = phases.findIndex((p) => p[0] === "Installing…");
  assert.ok(phases.slice(0, firstInstalling).every((p) => p[0] === "Downloading…" && p[1]));
  const boxShown = (await seen()).find((e) => e.console);
  assert.equal(boxShown.console.at(-1), "SMAPI detected: v4.1.10.");

  assert.deepEqual((await screenMessages(app, start)).slice(2), [
    "Downloading SMAPI v4.1.10…",
    "✅ SMAPI v4.1.10 installed successfully.",
    "SMAPI detected: v4.1.10.",
  ]);
  assertLoaderInstalled(app.home.gameDir, "4.1.10");
  // The installer came through the redirect to the asset host.
  assert.deepEqual(
    server.requests.filter((r) => r.host !== "api.github.com").map((r) => r.host),
    ["github.com", "objects.githubusercontent.com"],
  );
});

test("an older loader is outdated and is updated", async (t) => {
  const { app } = await openSmapi(t, { setup: gameFolder("4.0.8") });
  await app.byText("SMAPI is outdated");
  await app.byText("Installed: 4.0.8 · Latest: 4.1.10");
  await app.byText(`Path: ${path.join(app.home.gameDir, "StardewModdingAPI.exe")}`);
  await app.byText("or download manually from GitHub", { role: "link" });
  const start = (await app.consoleMessages()).length;
  await (await app.byText("⬇ Update SMAPI Automatically", { role: "button" })).click();
  await app.byText("✅ SMAPI 4.1.10 installed successfully!");
  await app.byText("Version: 4.1.10 (latest)");
  assert.deepEqual(await screenMessages(app, start), [
    "Downloading SMAPI v4.1.10…",
    "✅ SMAPI v4.1.10 installed successfully.",
    "SMAPI detected: v4.1.10.",
  ]);
  assertLoaderInstalled(app.home.gameDir, "4.1.10");
});

test("a newer loader is up to date; one without a version offers no update", async (t) => {
  const { app } = await openSmapi(t, { setup: gameFolder("4.2.0") });
  await settled(app);
  await app.byText("SMAPI is installed and up-to-date");
  await app.byText("Version: 4.2.0 (latest)");
  await assertNoInstallButton(app);
  assert.deepEqual(await app.allByText("or download manually from GitHub"), []);

  // The same game folder, now with a loader whose dependency file names no version.
  writeTree(app.home.gameDir, loaderFiles(null));
  const start = (await app.consoleMessages()).length;
  await (await app.byText("↻ Re-check", { role: "button" })).click();
  await app.waitFor(async () => (await screenMessages(app, start)).length === 2, {
    message: "the re-check's two lines",
  });
  await settled(app);
  await app.byText("SMAPI is installed");
  assert.deepEqual(await app.allByText("Version:", { exact: false }), []);
  await app.byText(`Path: ${path.join(app.home.gameDir, "StardewModdingAPI.exe")}`);
  await assertNoInstallButton(app);
  assert.deepEqual((await screenMessages(app, start)).sort(), [
    "Latest SMAPI version: 4.1.10.",
    "SMAPI detected: vunknown.",
  ]);
});

test("release answers without a version: only the console line, and no install offered", async (t) => {
  server.setLatest({ status: 403 });
  const { app, start } = await openSmapi(t, { setup: gameFolder(undefined) });
  await settled(app);
  assert.deepEqual((await screenMessages(app, start)).sort(), [
    "Could not fetch latest SMAPI version (HTTP 403).",
    "SMAPI not detected.",
  ]);
  // Each further answer through "↻ Re-check".
  const cases = [
    [{ status: 500 }, ["Could not fetch latest SMAPI version (HTTP 500)."]],
    [{ body: "not json" }, [/^Could not fetch latest SMAPI version: JSON Parse error/]],
    [{ json: null }, ["Could not fetch latest SMAPI version: the release answer is null"]],
    [{ json: { tag_name: 4 } }, [/^Could not fetch latest SMAPI version: the release's tag_name/]],
    // A tag that is no short version cannot be read.
    [
      { tagName: "v" },
      [/^Could not fetch latest SMAPI version: the release's tag_name is not a version/],
    ],
    [
      { tagName: "" },
      [/^Could not fetch latest SMAPI version: the release's tag_name is not a version/],
    ],
    [{ missingTag: true }, []],
    [null, []],
    [{ json: [1] }, []],
  ];
  const recheck = () => app.byText("↻ Re-check", { role: "button" });
  for (const [answer, lines] of cases) {
    server.setLatest(answer);
    const start = (await app.consoleMessages()).length;
    await (await recheck()).click();
    await settled(app);
    const messages = (await screenMessages(app, start)).filter((m) => m !== "SMAPI not detected.");
    assert.equal(messages.length, lines.length, `${JSON.stringify(answer)}: ${messages}`);
    lines.forEach((line, i) =>
      line instanceof RegExp ? assert.match(messages[i], line) : assert.equal(messages[i], line),
    );
    const install = await app.byText("⬇ Install SMAPI Automatically", { role: "button" });
    assert.equal(await install.isEnabled(), false, JSON.stringify(answer));
    await assertNoResultBox(app);
  }

  // A failing query after a success keeps the version it had.
  server.setLatest("4.1.10");
  await (await recheck()).click();
  await app.byText("⬇ Install SMAPI 4.1.10 Automatically", { role: "button" });
  server.setLatest({ status: 403 });
  await (await recheck()).click();
  await settled(app);
  const install = await app.byText("⬇ Install SMAPI 4.1.10 Automatically", { role: "button" });
  assert.equal(await install.isEnabled(), true);
});

test("an install without a game folder shows the native text; the manual link opens outside", async (t) => {
  const { app } = await openSmapi(t);
  await settled(app);
  const start = (await app.consoleMessages()).length;
  await (await app.byText("⬇ Install SMAPI 4.1.10 Automatically", { role: "button" })).click();
  await app.byText(`❌ ${NO_GAME_FOLDER}`);
  await app.byText("SMAPI not detected");
  await sleep(200); // no detection follows
  assert.deepEqual(await screenMessages(app, start), [
    "Downloading SMAPI v4.1.10…",
    `❌ SMAPI installation failed: ${NO_GAME_FOLDER}`,
  ]);
  assert.equal(fs.existsSync(app.home.gameDir), false);

  await (await app.byText("or download manually from GitHub", { role: "link" })).click();
  await app.waitFor(async () => (await app.desktopLog()).length > 0, {
    message: "the desktop log",
  });
  assert.deepEqual(await app.desktopLog(), [{ action: "open", target: MANUAL_URL }]);
  // The web view stayed on the page.
  await app.byText("⚙️ SMAPI Status", { role: "heading" });
  assert.match(await app.script("return window.location.href;"), /^tarnwick:\/\/localhost\//);
});

test("leaving the tab during an install: the new showing shows it running and starts no other", async (t) => {
  server.set({ chunkDelayMs: 300 });
  const { app } = await openSmapi(t, { setup: gameFolder(undefined) });
  await settled(app);
  await (await app.byText("⬇ Install SMAPI 4.1.10 Automatically", { role: "button" })).click();
  await app.byText("Downloading…");
  await chooseTab(app, "Settings");
  await app.byText("🔧 Settings", { role: "heading" });
  const start = (await app.consoleMessages()).length;
  await chooseTab(app, "SMAPI");
  // The new showing detects anew, and shows the install under way with its progress: the
  // install button is disabled and so is the re-check.
  await app.byText("SMAPI not detected");
  await app.byText("Downloading…");
  await app.byText("", { role: ".sdv-progress-track", exact: false });
  const button = await app.byText("Installing…", { role: "button" });
  assert.equal(await button.isEnabled(), false);
  const recheckDisabled = await app.driver.executeScript(
    `return [...document.querySelectorAll("button")].find((b) => /Re-check|Checking…/.test(b.textContent)).disabled;`,
  );
  assert.equal(recheckDisabled, true);
  // A click sent to the disabled button past the mouse starts nothing.
  await app.script(
    `[...document.querySelectorAll("button")].find((b) => b.textContent === "Installing…").click();`,
  );

  // It ends in this showing: the success box, and the status of the detection after it.
  await app.byText("✅ SMAPI 4.1.10 installed successfully!", { timeout: 20_000 });
  await app.byText("SMAPI is installed and up-to-date");
  const messages = await screenMessages(app, start);
  assert.deepEqual(
    messages.filter((m) => m.startsWith("Downloading SMAPI")),
    [],
  );
  assert.deepEqual(messages.slice(-2), [
    "✅ SMAPI v4.1.10 installed successfully.",
    "SMAPI detected: v4.1.10.",
  ]);
  const installers = server.requests.filter((r) => r.host === "github.com");
  assert.equal(installers.length, 1);
  assertLoaderInstalled(app.home.gameDir, "4.1.10");
});
