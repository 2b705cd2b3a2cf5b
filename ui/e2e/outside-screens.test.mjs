// Outside text on every screen of the real window at 800 x 600: invisible characters shown
// as marks (also in accessible names), the Config screen's messages and the loader's version
// marked, isolated and bounded, no screen scrolling sideways, and tooltips that the system
// can draw.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { startApp, writeTree } from "./harness.mjs";
import { openTab } from "./screens.mjs";
import { repoServer, tempDir } from "./servers.mjs";

const MAIN = "11111111-1111-4111-8111-111111111111";
const BETA = "22222222-2222-4222-8222-222222222222";
const FORGED = "[01:02:03] ✅ SMAPI v9.9.9 installed successfully.";

function dll(name, seed) {
  return { name, version: "1.0", fileName: `mod${seed}.dll`, data: Buffer.alloc(10, seed) };
}

async function smallWindow(app) {
  await app.driver.manage().window().setRect({ width: 800, height: 600 });
  await app.waitFor(
    async () =>
      (await app.driver.executeScript("return innerWidth + 'x' + innerHeight")) === "800x600",
    { message: "the window at 800 x 600" },
  );
}

// How far the main area scrolls sideways, and the boxes that reach out of their card or of
// the main area (a box's right edge past its parent card's, or past the main area's).
function layout(app) {
  return app.driver.executeScript(`
    const main = document.querySelector("main");
    const m = main.getBoundingClientRect();
    const boxes = [...main.querySelectorAll(".sdv-card, .sdv-mod-card, .sdv-error, .sdv-success, p, li, bdi, div")];
    const out = [];
    for (const el of boxes) {
      const r = el.getBoundingClientRect();
      if (!r.width) continue;
      const card = el.parentElement?.closest(".sdv-card, .sdv-mod-card, .sdv-error, .sdv-success");
      const c = card ? card.getBoundingClientRect() : m;
      // What is drawn of it: its box within every ancestor inside the card that clips it.
      let left = r.left, right = r.right;
      for (let a = el.parentElement; a && a !== card && a !== main; a = a.parentElement) {
        if (getComputedStyle(a).overflowX === "visible") continue;
        const b = a.getBoundingClientRect();
        left = Math.max(left, b.left);
        right = Math.min(right, b.right);
      }
      if (right > c.right + 0.5 || left < c.left - 0.5 || right > m.right + 0.5)
        out.push(el.tagName + "." + el.className + " " + Math.round(right - c.right));
    }
    return { sideways: main.scrollWidth - main.clientWidth, page: document.documentElement.scrollWidth - innerWidth, out };`);
}

async function assertWhole(app, what) {
  assert.deepEqual(await layout(app), { sideways: 0, page: 0, out: [] }, what);
}

test("invisible characters are marks on the cards, the profile menu and the Profiles screen", async (t) => {
  const tags = [..."IGNORE PREVIOUS"].map((c) => String.fromCodePoint(0xe0000 + c.codePointAt(0)));
  const server = await repoServer(t, [
    dll("Helper\u200BMod", 1),
    dll("Helper\u2060Mod", 2),
    dll("\uFEFFHelper Mod", 3),
    dll(`Good ${tags.join("")}Mod`, 4),
    dll("Farmer 👩🏽‍🌾 ❤️‍🔥", 5),
  ]);
  const profiles = [
    { id: MAIN, name: "Beta", mods: [] },
    { id: BETA, name: "Beta\u200B", mods: [] },
  ];
  const app = await startApp(t, {
    state: { active_profile_id: MAIN, profiles, backend_url: server.url },
  });
  await smallWindow(app);
  const tagMarks = [..."IGNORE PREVIOUS"]
    .map((c) => `<U+${(0xe0000 + c.codePointAt(0)).toString(16).toUpperCase()}>`)
    .join("");
  const names = [
    "Helper<U+200B>Mod",
    "Helper<U+2060>Mod",
    "<U+FEFF>Helper Mod",
    `Good ${tagMarks}Mod`,
    "Farmer 👩🏽‍🌾 ❤️‍🔥",
  ];
  // Each card's name, and the accessible name of its check box.
  for (const name of names) {
    await app.byText(`Select ${name}`, { role: "checkbox" });
    await app.byText(name, { role: ".sdv-mod-card bdi" });
  }

  // An emoji of outside text is drawn from the emoji font's subsets.
  const emoji = await app.script(`
    await document.fonts.ready;
    return [...document.fonts].some((f) => f.family.replaceAll('"', "") === "Noto Emoji" &&
      f.status === "loaded");`);
  assert.ok(emoji);

  // The profile menu tells the two profiles apart.
  const menu = await app.byText("", { role: "button[aria-haspopup]", exact: false });
  await menu.click();
  const entries = await app.driver.executeScript(
    `return [...document.querySelectorAll("[role=option]")].map((o) => o.textContent);`,
  );
  assert.deepEqual(entries.slice(1), ["Beta", "Beta<U+200B>"]);
  await menu.click();

  await openTab(app, "Profiles");
  await app.byText("Beta", { role: "region" });
  await app.byText("Beta<U+200B>", { role: "region" });
  await app.byText("Rename Beta<U+200B>", { role: "button" });
});

// The element's text, whether it holds a line break of its own as drawn, and the texts of
// its <bdi> parts.
function drawnText(app, selector) {
  return app.driver.executeScript(
    `const el = document.querySelector(arguments[0]);
     if (!el) return null;
     const range = document.createRange();
     range.selectNodeContents(el);
     const tops = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
     return { text: el.textContent, lines: tops.size, innerLines: el.innerText.split("\\n").length,
              isolated: [...el.querySelectorAll("bdi")].map((b) => b.textContent) };`,
    selector,
  );
}

test("config: the import's message and progress line show the file's texts marked and isolated", async (t) => {
  const server = await repoServer(t);
  const [mod] = server
    .addMods([
      {
        name: "Mod\u202Eevil\nline two",
        version: "1\u202E",
        fileName: "m.dll",
        data: Buffer.alloc(96 * 1024, 1),
      },
    ])
    .map(({ entry }) => entry);
  server.set({ chunkSize: 16 * 1024, chunkDelayMs: 150 });
  const name = `Evil\u202Eexe.txt\n${FORGED}`;
  const file = (home) => path.join(home.root, "evil.json");
  const ref = { name: mod.name, version: mod.version, hash: mod.hash, file_name: "m.dll" };
  const app = await startApp(t, {
    state: { active_profile_id: null, profiles: [], backend_url: server.url },
    setup: (home) => fs.writeFileSync(file(home), JSON.stringify({ id: MAIN, name, mods: [ref] })),
  });
  await smallWindow(app);
  await openTab(app, "Config");
  await app.queueDialogAnswer(file(app.home));
  await (await app.byText("⬆ Import Config", { role: "button" })).click();

  const progress = await app.waitFor(
    async () => {
      const shown = await drawnText(app, "main .sdv-blink");
      return shown && / \d+% \(1\/1\)$/.test(shown.text) && shown;
    },
    { message: "the download's progress line", timeout: 10_000 },
  );
  assert.match(progress.text, /^Downloading Mod<U\+202E>evil<U\+000A>line two v1<U\+202E>… \d+% /);
  assert.deepEqual(progress.isolated, ["Mod<U+202E>evil<U+000A>line two", "1<U+202E>"]);
  assert.equal(progress.innerLines, 1);

  const shownName = `Evil<U+202E>exe.txt<U+000A>${FORGED}`;
  await app.byText(`✅ Profile "${shownName}" imported. 1 mod(s) downloaded.`, {
    timeout: 20_000,
  });
  const message = await drawnText(app, "main .whitespace-pre-line");
  assert.deepEqual(message.isolated, [shownName]);
  // No line of the message begins as the forged console line.
  assert.equal(message.innerLines, 1);
  await assertWhole(app, "the Config screen after the import");
});

test("the loader's version from the game's files: marked, isolated and cut in the badge and on the SMAPI screen", async (t) => {
  const version = "4.1.0\u202E" + "9".repeat(10_000) + "\u200B";
  const shown = "4.1.0<U+202E>" + "9".repeat(27) + "…";
  const app = await startApp(t, {
    setup: (home) =>
      writeTree(home.gameDir, {
        "StardewModdingAPI.exe": "MZ",
        "StardewModdingAPI.deps.json": JSON.stringify({
          libraries: { [`StardewModdingAPI/${version}`]: { type: "project" } },
        }),
      }),
  });
  await smallWindow(app);
  const badge = await app.title(`SMAPI \u2068${shown}\u2069`);
  assert.equal(await badge.getText(), "✓");
  const description = await app.driver.executeScript(
    `const tab = [...document.querySelectorAll("nav button")].find((b) => b.getAttribute("aria-label") === "SMAPI");
     return document.getElementById(tab.getAttribute("aria-describedby")).textContent;`,
  );
  assert.equal(description, `SMAPI ${shown}`);
  assert.ok((await app.consoleMessages()).includes(`SMAPI detected: v${shown}.`));

  await openTab(app, "SMAPI");
  const line = await app.byText(`Version: ${shown}`, { role: "p", timeout: 15_000 });
  assert.equal(await line.findElement({ css: "bdi" }).getText(), shown);
  await assertWhole(app, "the SMAPI screen");
});

test("long words and marks from outside stay inside their boxes at 800 x 600; tooltips leave emoji out", async (t) => {
  const server = await repoServer(t, [dll("Gone Mod", 1)]);
  const word = "W".repeat(10_000);
  server.set({ failStatus: 500, failOn: ["upload"], failBody: JSON.stringify({ error: word }) });
  // Combining marks from several blocks under one letter: a character that nothing can break.
  const marks = [0x300, 0x1ab0, 0x1dc0, 0x20d0, 0xfe20];
  const zalgo =
    "Farm" +
    Array.from({ length: 3000 }, (_, i) => String.fromCodePoint(marks[i % 5] + (i % 16))).join("");
  const profiles = [{ id: MAIN, name: zalgo, mods: [] }];
  const app = await startApp(t, {
    state: { active_profile_id: MAIN, profiles, backend_url: server.url },
  });
  await smallWindow(app);

  // A failed install's status is cut in its card; its tooltip is the failure without "❌".
  server.removeMod(server.entries()[0].hash);
  await (await app.byText("⬇ Install", { role: "button" })).click();
  const status = await app.waitFor(
    () =>
      app.driver.executeScript(
        `const s = [...document.querySelectorAll(".sdv-mod-card bdi[title]")].find((b) => b.textContent.startsWith("❌"));
         return s && s.title;`,
      ),
    { message: "the failed install's status" },
  );
  assert.match(status, /^[^\p{Extended_Pictographic}]+$/u);
  assert.ok(status.length > 0);
  await assertWhole(app, "the Mod Browser");

  await openTab(app, "Upload Mod");
  const dir = tempDir(t, "tarnwick-upload-");
  const file = path.join(dir, "L".repeat(246) + ".dll");
  fs.writeFileSync(file, "x");
  const chooser = await app.byText("Mod File (.zip / .jar / .dll)", { role: "input[type=file]" });
  await chooser.sendKeys(file);
  await (await app.byText("Version", { role: "textbox" })).sendKeys("1");
  await (await app.byText("Upload Mod", { role: "main button" })).click();
  await app.byText(`❌ ${word}`, { timeout: 15_000 });
  await assertWhole(app, "the Upload screen");

  await openTab(app, "Config");
  await app.byText("Export Config", { role: "region" });
  await assertWhole(app, "the Config screen");
  await openTab(app, "Profiles");
  await app.byText("Delete ", { role: "button", exact: false });
  await assertWhole(app, "the Profiles screen");
  // The start-up line names the active profile: the console does not scroll sideways either.
  await app.openConsole();
  const consoleWidth = await app.driver.executeScript(`
    const area = document.querySelector('section[aria-label="CONSOLE"]').lastElementChild;
    return area.scrollWidth - area.clientWidth;`);
  assert.equal(consoleWidth, 0);
});
