// The Mod Browser and Upload Mod in the real window against the loopback repository server.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { By, Key } from "selenium-webdriver";

import { makeZip, noise } from "../../tests/fixtures/zip.mjs";
import { startApp } from "./harness.mjs";
import { waitForLine } from "./screens.mjs";
import { repoServer, tempDir } from "./servers.mjs";

const MAIN = "11111111-1111-4111-8111-111111111111";
const SECOND = "22222222-2222-4222-8222-222222222222";
const NO_TARGET = "Please select or create a profile first.";

function sha256(bytes) {
  return createHash("sha256").update(bytes).digest("hex");
}

// A zip mod whose one payload file does not compress, so its download takes its size.
function zipMod(name, version, size, seed) {
  const folder = name.replaceAll(" ", "");
  return {
    name,
    version,
    fileName: `${folder}.zip`,
    data: makeZip([
      { name: `${folder}/manifest.json`, data: JSON.stringify({ Name: name, Version: version }) },
      { name: `${folder}/payload.bin`, data: noise(size, seed) },
    ]),
  };
}

function dllMod(name, version, size, seed) {
  return { name, version, fileName: `${name.replaceAll(" ", "")}.dll`, data: noise(size, seed) };
}

function stateFor(server, { active = MAIN, profiles } = {}) {
  return {
    active_profile_id: active,
    profiles: profiles ?? [
      { id: MAIN, name: "Main Farm", mods: [] },
      { id: SECOND, name: "Second", mods: [] },
    ],
    backend_url: `${server.url}/`,
  };
}

// Every mod card as the user sees it.
function cards(app) {
  return app.driver.executeScript(`
    return [...document.querySelectorAll(".sdv-mod-card")].map((card) => {
      const box = card.querySelector("input[type=checkbox]");
      const button = [...card.querySelectorAll("button")].find(
        (b) => b.getAttribute("aria-label") !== "Copy SHA-256 hash");
      return {
        lines: card.innerText.split("\\n").map((l) => l.trim()).filter((l) => l !== ""),
        installed: card.classList.contains("sdv-mod-installed"),
        checkbox: box ? { checked: box.checked, disabled: box.disabled } : null,
        button: button ? { text: button.innerText.trim(), disabled: button.disabled } : null,
        hashTooltip: card.querySelector("[title^='SHA-256: ']")?.title ?? null,
        fill: card.querySelector(".sdv-progress-fill")?.style.transform ?? null,
      };
    });`);
}

async function card(app, name) {
  const all = await cards(app);
  return all.find((c) => c.lines[0] === name);
}

async function waitForCard(app, name, check, message) {
  return app.waitFor(
    async () => {
      const c = await card(app, name);
      return c && check(c) ? c : false;
    },
    { timeout: 20_000, message: `${name}: ${message}` },
  );
}

async function clickInCard(app, name, buttonText) {
  const el = await app.driver.findElement(
    By.xpath(
      `//div[contains(@class,'sdv-mod-card')][.//div[normalize-space()='${name}']]` +
        `//button[normalize-space()='${buttonText}']`,
    ),
  );
  await el.click();
}

// Scrolls the element to the middle of the main area first, as a user would; the open
// console can cover the lower edge of the main area.
async function press(app, element) {
  await app.driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", element);
  await element.click();
}

async function tab(app, label) {
  await (await app.byText(label, { role: "nav button" })).click();
}

// The lines appear in this order, perhaps with others (the start-up's) between them.
function assertInOrder(messages, lines) {
  let at = 0;
  for (const line of lines) {
    const found = messages.indexOf(line, at);
    assert.ok(found >= 0, `"${line}" after line ${at} in ${JSON.stringify(messages)}`);
    at = found + 1;
  }
}

function modsDir(app, profileId) {
  return path.join(app.home.appDir, "profiles", profileId, "Mods");
}

test("upload a mod, then the same file again, and send a failed upload again", async (t) => {
  const server = await repoServer(t);
  const bytes = noise(3000, 7);
  const file = path.join(tempDir(t, "tarnwick-upload-"), "Cool-Mod_1.2.zip");
  fs.writeFileSync(file, bytes);
  const hash = sha256(bytes);
  const app = await startApp(t, { state: stateFor(server) });
  await tab(app, "Upload Mod");

  const chooser = await app.byText("Mod File (.zip / .jar / .dll)", { role: "input[type=file]" });
  const name = await app.byText("Mod Name", { role: "textbox" });
  const version = await app.byText("Version", { role: "textbox" });
  const submit = () => app.byText("Upload Mod", { role: "main button" });
  assert.equal(await (await submit()).isEnabled(), false);

  await chooser.sendKeys(file);
  await app.byText("Cool-Mod_1.2.zip (2.9 KB)");
  assert.equal(await name.getAttribute("value"), "Cool Mod 1.2");
  await press(app, await submit());
  await app.byText("❌ Version is required.");
  assert.equal(server.requests.filter((r) => r.operation === "upload").length, 0);

  await version.sendKeys(" 1.2 ");
  await press(app, await submit());
  await app.byText("✅ Upload successful!");
  await app.byText(`SHA-256: ${hash}`);
  const messages = await app.consoleMessages();
  assert.deepEqual(messages.slice(-2), [
    "Uploading Cool Mod 1.2 v1.2 (Cool-Mod_1.2.zip)…",
    `✅ Uploaded Cool Mod 1.2 v1.2. SHA-256: ${hash}`,
  ]);
  assert.deepEqual(server.entries(), [
    { name: "Cool Mod 1.2", version: "1.2", size: 3000, hash, fileName: "Cool-Mod_1.2.zip" },
  ]);
  assert.deepEqual(server.requests.find((r) => r.operation === "upload").parts, [
    "file",
    "name",
    "version",
  ]);

  // "Upload Another" empties the form; the same file again meets the stored mod.
  await (await app.byText("⬆️ Upload Another", { role: "button" })).click();
  assert.equal(await name.getAttribute("value"), "");
  assert.equal(await version.getAttribute("value"), "");
  assert.equal(await chooser.getAttribute("value"), "");
  assert.equal(await (await submit()).isEnabled(), false);

  server.set({ failStatus: 503, failOn: ["upload"] });
  await chooser.sendKeys(file);
  await version.sendKeys("9");
  await press(app, await submit());
  await app.byText("❌ The repository server answers 503 on purpose");
  await waitForLine(app, "❌ Upload failed: The repository server answers 503 on purpose");
  // The form stays as it was, so the same upload goes again at once.
  assert.equal(await name.getAttribute("value"), "Cool Mod 1.2");
  assert.equal(await version.getAttribute("value"), "9");
  server.set({ failStatus: null });
  await press(app, await submit());
  await app.byText("⚠️ Mod already exists on server (same hash — not re-uploaded).");
  await app.byText(`SHA-256: ${hash}`);
  await waitForLine(app, "⚠️ Cool Mod 1.2 v9 already exists on server (duplicate hash).");
  assert.equal(server.entries().length, 1);
});

test("the list, and one install into the active profile from a slow server", async (t) => {
  const big = zipMod("Big Harvest", "2.0.0", 640 * 1024, 11);
  const small = dllMod("Tiny Tool", "0.1", 1536, 12);
  const server = await repoServer(t, [big, small], { chunkSize: 32 * 1024, chunkDelayMs: 60 });
  const [bigEntry, smallEntry] = server.entries();
  const app = await startApp(t, { state: stateFor(server) });

  await waitForCard(app, "Tiny Tool", () => true, "listed");
  const shown = await cards(app);
  assert.deepEqual(
    shown.map((c) => c.lines[0]),
    ["Big Harvest", "Tiny Tool"],
  );
  assert.match(shown[0].lines[1], /^v2\.0\.0 · \d+\.\d KB$/);
  assert.deepEqual(shown[1].lines.slice(0, 3), ["Tiny Tool", "v0.1 · 1.5 KB", smallEntry.hash]);
  assert.equal(shown[1].hashTooltip, `SHA-256: ${smallEntry.hash}`);
  assert.deepEqual(shown[1].checkbox, { checked: false, disabled: false });
  assert.deepEqual(shown[1].button, { text: "⬇ Install", disabled: false });
  assertInOrder(await app.consoleMessages(), [
    "Fetching mod list from server…",
    "Loaded 2 mod(s) from server.",
  ]);

  await clickInCard(app, "Big Harvest", "⬇ Install");
  const midway = await waitForCard(
    app,
    "Big Harvest",
    (c) => /^Downloading… \d+%$/.test(c.lines.at(-2) ?? ""),
    "a percentage under the bar",
  );
  assert.deepEqual(midway.checkbox, { checked: false, disabled: true });
  assert.deepEqual(midway.button, { text: "…", disabled: true });
  assert.match(midway.fill, /^translateX\(-\d+%\)$/);
  assert.notEqual(midway.fill, "translateX(-100%)");

  // The state's answer marks it installed; the screen's own status follows.
  const done = await waitForCard(
    app,
    "Big Harvest",
    (c) => c.installed && c.fill === null,
    "installed",
  );
  assert.equal(done.checkbox, null);
  assert.equal(done.button, null);
  assert.deepEqual(done.lines.slice(-2), ["✅ Installed", "✅ Installed"]);
  assert.equal(done.fill, null);
  await waitForLine(app, "✅ Big Harvest v2.0.0 installed.");
  assert.deepEqual((await app.consoleMessages()).slice(-4), [
    "Downloading Big Harvest v2.0.0…",
    "Downloading Big Harvest v2.0.0…",
    "Downloaded and installed Big Harvest v2.0.0.",
    "✅ Big Harvest v2.0.0 installed.",
  ]);
  assert.deepEqual(app.readState().profiles[0].mods, [
    {
      name: "Big Harvest",
      version: "2.0.0",
      hash: bigEntry.hash,
      file_name: "BigHarvest.zip_extracted",
    },
  ]);
  const tree = app.tree(modsDir(app, MAIN));
  assert.deepEqual(Object.keys(tree), [
    "BigHarvest.zip_extracted",
    "BigHarvest.zip_extracted/BigHarvest",
    "BigHarvest.zip_extracted/BigHarvest/manifest.json",
    "BigHarvest.zip_extracted/BigHarvest/payload.bin",
  ]);

  // The target menu: another profile changes the marks at once; the status stays.
  const menu = () => app.byText("", { role: "button[aria-haspopup]", exact: false });
  const menuShows = () =>
    app.driver.executeScript(
      `return [...document.querySelector("button[aria-haspopup]").children].map((s) => s.textContent);`,
    );
  assert.deepEqual(await menuShows(), ["Main Farm", "▼"]);
  await (await menu()).click();
  assert.deepEqual(await menuShows(), ["Main Farm", "▲"]);
  const options = await app.driver.executeScript(
    `return [...document.querySelectorAll("[role=option]")].map((o) =>
       [o.textContent, o.getAttribute("aria-selected")]);`,
  );
  assert.deepEqual(options, [
    ["— Select profile —", "false"],
    ["Main Farm", "true"],
    ["Second", "false"],
  ]);
  await (await app.byText("Second", { role: "[role=option]" })).click();
  const elsewhere = await card(app, "Big Harvest");
  assert.equal(elsewhere.installed, false);
  assert.deepEqual(elsewhere.button, { text: "⬇ Install", disabled: false });
  assert.equal(elsewhere.lines.at(-2), "✅ Installed");
  // "— Select profile —" while a profile is active shows the active one again.
  await (await menu()).click();
  await (await app.byText("— Select profile —", { role: "[role=option]" })).click();
  assert.deepEqual(await menuShows(), ["Main Farm", "▼"]);
  assert.equal((await card(app, "Big Harvest")).installed, true);
  // A press outside closes the menu.
  await (await menu()).click();
  await app.byText("Second", { role: "[role=option]" });
  await (await app.byText("📦 Mod Browser", { role: "heading" })).click();
  assert.equal((await app.allByText("Second", { role: "[role=option]" })).length, 0);
});

test("Install Selected of three where one is gone from the server", async (t) => {
  const mods = [
    dllMod("Alpha", "1", 900, 1),
    dllMod("Beta", "2", 900, 2),
    dllMod("Gamma", "3", 900, 3),
  ];
  const server = await repoServer(t, mods);
  const [alpha, beta, gamma] = server.entries();
  const app = await startApp(t, { state: stateFor(server) });
  await waitForCard(app, "Gamma", () => true, "listed");
  server.removeMod(beta.hash);

  for (const name of ["Alpha", "Beta", "Gamma"]) {
    await (await app.byText(`Select ${name}`, { role: "checkbox" })).click();
  }
  await (await app.byText("⬇ Install Selected (3)", { role: "button" })).click();
  const failed = await waitForCard(
    app,
    "Beta",
    (c) => c.button?.text === "⬇ Install" && c.lines.at(-2)?.startsWith("❌"),
    "failed",
  );
  const notFound = "Download failed with status: 404 Not Found";
  assert.equal(failed.lines.at(-2), `❌ ${notFound}`);
  assert.deepEqual(failed.checkbox, { checked: false, disabled: false });
  await waitForCard(app, "Gamma", (c) => c.installed, "installed");
  await waitForCard(app, "Alpha", (c) => c.installed, "installed");
  assert.equal(
    (await app.allByText("Install Selected", { role: "button", exact: false })).length,
    0,
  );
  await waitForLine(app, `❌ Failed to install Beta: ${notFound}`);
  const listed = app
    .readState()
    .profiles[0].mods.map((m) => m.hash)
    .sort();
  assert.deepEqual(listed, [alpha.hash, gamma.hash].sort());
  assert.deepEqual(Object.keys(app.tree(modsDir(app, MAIN))), ["Alpha.dll", "Gamma.dll"]);
});

test("a long list: every card reachable by scrolling, ticks at both ends installed", async (t) => {
  const mods = Array.from({ length: 400 }, (_, i) => dllMod(`Mod ${i}`, "1.0", 200, i + 1));
  const server = await repoServer(t, mods);
  const entries = server.entries();
  const app = await startApp(t, { state: stateFor(server) });
  // The cards are shown as the list arrives: the end is scrolled to once all of it is there.
  await waitForLine(app, "Loaded 400 mod(s) from server.");
  await waitForCard(app, "Mod 0", () => true, "listed");
  const scrollTo = (where) =>
    app.driver.executeScript(
      `const main = document.querySelector("main");
       main.scrollTop = arguments[0] === "end" ? main.scrollHeight : 0;`,
      where,
    );

  // The last card comes into view at the end of the list, below all the others.
  await scrollTo("end");
  const last = await waitForCard(app, "Mod 399", () => true, "drawn at the end");
  assert.deepEqual(last.lines.slice(0, 2), ["Mod 399", "v1.0 · 200 B"]);
  await press(app, await app.byText("Select Mod 399", { role: "checkbox" }));
  await scrollTo("top");
  await waitForCard(app, "Mod 0", () => true, "drawn again at the top");
  await press(app, await app.byText("Select Mod 0", { role: "checkbox" }));

  await press(app, await app.byText("⬇ Install Selected (2)", { role: "button" }));
  await waitForCard(app, "Mod 0", (c) => c.installed, "installed");
  await waitForLine(app, "✅ Mod 399 v1.0 installed.");
  const listed = app
    .readState()
    .profiles[0].mods.map((m) => m.hash)
    .sort();
  assert.deepEqual(listed, [entries[0].hash, entries[399].hash].sort());
  await scrollTo("end");
  await waitForCard(app, "Mod 399", (c) => c.installed, "installed at the end");
});

test("without a target nothing is sent and the alert says why", async (t) => {
  const server = await repoServer(t, [dllMod("Alpha", "1", 900, 1)]);
  const app = await startApp(t, { state: stateFor(server, { active: null, profiles: [] }) });
  const shown = await waitForCard(app, "Alpha", () => true, "listed");
  assert.deepEqual(shown.button, { text: "⬇ Install", disabled: true });
  await (await app.byText("Select Alpha", { role: "checkbox" })).click();
  await (await app.byText("⬇ Install Selected (1)", { role: "button" })).click();
  await app.waitFor(async () => (await app.desktopLog()).length > 0, { message: "the alert" });
  assert.deepEqual(
    (await app.desktopLog()).map((a) => [a.action, a.text]),
    [["message", NO_TARGET]],
  );
  assert.deepEqual((await card(app, "Alpha")).checkbox, { checked: true, disabled: false });
  assert.equal(server.requests.filter((r) => r.operation === "download").length, 0);
  assert.ok(!(await app.consoleMessages()).some((m) => m.startsWith("Downloading")));
});

test("list failures: no CORS grant, an answer that is not a list, odd fields", async (t) => {
  const server = await repoServer(t, [dllMod("Alpha", "1", 900, 1)], { cors: false });
  const app = await startApp(t, { state: stateFor(server) });
  // The page tells a server that withholds its answers from one that cannot be reached.
  const refused = `The server at ${server.url} answered, but without a CORS header that lets this page read it.`;
  await app.byText(`⚠️ ${refused}`);
  await waitForLine(app, `Error loading mods: ${refused}`);
  assert.equal((await cards(app)).length, 0);
  assert.equal((await app.allByText("No mods found", { exact: false })).length, 0);

  const refresh = () => app.byText("↻ Refresh", { role: "button" });
  server.set({ cors: true });
  await (await refresh()).click();
  await waitForCard(app, "Alpha", () => true, "listed");
  assert.equal((await app.allByText("⚠️ ", { role: ".sdv-error", exact: false })).length, 0);

  // A failed refresh keeps the earlier cards under the error box.
  server.set({ listBody: JSON.stringify({ mods: [] }) });
  await (await refresh()).click();
  await app.byText("⚠️ The server's mod list is not a list of mods.");
  assert.equal((await cards(app)).length, 1);

  // An entry whose fields are not texts is shown; the native side refuses its install.
  const odd = { name: 7, version: "1", size: 3, hash: "ab", fileName: "odd.dll" };
  server.set({ listBody: JSON.stringify([odd]) });
  await (await refresh()).click();
  await waitForCard(app, "7", () => true, "listed");
  await clickInCard(app, "7", "⬇ Install");
  const failed = await waitForCard(
    app,
    "7",
    (c) => c.button?.text === "⬇ Install" && c.lines.at(-2)?.startsWith("❌"),
    "failed",
  );
  assert.match(failed.lines.at(-2), /^❌ ./);
  t.diagnostic(`odd entry: ${failed.lines.at(-2)}`);
  assert.deepEqual(app.readState()?.profiles?.[0]?.mods ?? [], []);
});

test("leaving the tab during an install and coming back: shown running, never started twice", async (t) => {
  const big = zipMod("Slow Mod", "1.0", 512 * 1024, 5);
  const server = await repoServer(t, [big], { chunkSize: 16 * 1024, chunkDelayMs: 100 });
  const app = await startApp(t, { state: stateFor(server) });
  await waitForCard(app, "Slow Mod", () => true, "listed");
  await clickInCard(app, "Slow Mod", "⬇ Install");
  await waitForCard(app, "Slow Mod", (c) => c.button?.text === "…", "installing");

  await tab(app, "Upload Mod");
  await tab(app, "Mod Browser");
  // The new showing finds the install under way, with its progress, and offers no start.
  const again = await waitForCard(
    app,
    "Slow Mod",
    (c) => /^Downloading… \d+%$/.test(c.lines.at(-2) ?? ""),
    "shown running again",
  );
  assert.equal(again.installed, false);
  assert.deepEqual(again.button, { text: "…", disabled: true });
  assert.deepEqual(again.checkbox, { checked: false, disabled: true });
  // A click that reaches the button past its disabled state starts nothing either.
  await app.script(
    `[...document.querySelectorAll(".sdv-mod-card button")].find((b) => b.textContent === "…").click();`,
  );

  // It ends in this showing, with its status line above the mark.
  const done = await waitForCard(app, "Slow Mod", (c) => c.installed, "installed");
  assert.deepEqual(done.lines.slice(-2), ["✅ Installed", "✅ Installed"]);
  await waitForLine(app, "✅ Slow Mod v1.0 installed.");
  const messages = await app.consoleMessages();
  assert.equal(messages.filter((m) => m === "✅ Slow Mod v1.0 installed.").length, 1);
  assert.equal(messages.filter((m) => m === "Downloading Slow Mod v1.0…").length, 2);
  assert.equal(server.requests.filter((r) => r.operation === "download").length, 1);
  assert.equal(app.readState().profiles[0].mods.length, 1);
  assert.deepEqual(Object.keys(app.tree(modsDir(app, MAIN))), [
    "SlowMod.zip_extracted",
    "SlowMod.zip_extracted/SlowMod",
    "SlowMod.zip_extracted/SlowMod/manifest.json",
    "SlowMod.zip_extracted/SlowMod/payload.bin",
  ]);
});

test("the profile menu from the keyboard, and every profile in its list", async (t) => {
  const server = await repoServer(t, [dllMod("Alpha", "1", 900, 1)]);
  const many = Array.from({ length: 14 }, (_, i) => ({
    id: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
    name: `Farm ${i + 1}`,
    mods: [],
  }));
  const app = await startApp(t, {
    state: stateFor(server, { active: many[0].id, profiles: many }),
  });
  await waitForCard(app, "Alpha", () => true, "listed");
  const menu = await app.byText("", { role: "button[aria-haspopup]", exact: false });
  const focused = () =>
    app.driver.executeScript(`
      const el = document.activeElement;
      const active = el.getAttribute("aria-activedescendant");
      return { role: el.getAttribute("role") ?? el.tagName.toLowerCase(),
               option: active ? document.getElementById(active).textContent : null };`);
  const keys = (...k) =>
    app.driver
      .actions()
      .sendKeys(...k)
      .perform();
  const shown = () =>
    app.driver.executeScript(
      `return document.querySelector("button[aria-haspopup]").children[0].textContent;`,
    );

  await app.driver.executeScript("arguments[0].focus()", menu);
  await keys(Key.ENTER);
  assert.deepEqual(await focused(), { role: "listbox", option: "Farm 1" });
  // Every profile is in the list, which lies over what follows without a scroll bar.
  const list = await app.byText("", { role: "[role=listbox]", exact: false });
  assert.equal((await list.findElements(By.css("[role=option]"))).length, 15);
  assert.equal(
    await app.driver.executeScript(
      "return arguments[0].scrollHeight <= arguments[0].clientHeight;",
      list,
    ),
    true,
  );
  await keys(Key.ARROW_DOWN, Key.ARROW_DOWN);
  assert.deepEqual(await focused(), { role: "listbox", option: "Farm 3" });
  await keys(Key.ARROW_UP);
  assert.deepEqual(await focused(), { role: "listbox", option: "Farm 2" });
  await keys(Key.ENTER);
  assert.equal(await shown(), "Farm 2");
  assert.deepEqual(await focused(), { role: "button", option: null });

  // Space opens it too; Escape closes it without a choice and gives the button the focus.
  await keys(Key.SPACE);
  assert.deepEqual(await focused(), { role: "listbox", option: "Farm 2" });
  await keys(Key.ARROW_DOWN, Key.ESCAPE);
  assert.equal((await app.allByText("Farm 3", { role: "[role=option]" })).length, 0);
  assert.equal(await shown(), "Farm 2");
  assert.deepEqual(await focused(), { role: "button", option: null });
});

test("a mod list that is not JSON, and entries without a version or a size", async (t) => {
  const server = await repoServer(t, [], { listBody: "<html>not a list</html>" });
  const app = await startApp(t, { state: stateFor(server) });
  await app.byText("⚠️ The server's mod list is not a list of mods.");

  server.set({ listBody: JSON.stringify([{ name: "Bare", hash: "ab", fileName: "bare.dll" }]) });
  await (await app.byText("↻ Refresh", { role: "button" })).click();
  const bare = await waitForCard(app, "Bare", () => true, "listed");
  assert.equal(bare.lines[1], "v ·");
  assert.ok(!bare.lines.join("\n").includes("undefined"), JSON.stringify(bare.lines));
  // The small muted line is 0.75rem.
  const size = await app.driver.executeScript(
    `const line = [...document.querySelectorAll(".sdv-mod-card div")].find((d) => d.textContent === "v · ");
     return getComputedStyle(line).fontSize;`,
  );
  assert.equal(size, "12px");
});
