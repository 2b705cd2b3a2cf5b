// The page's frame in the real window: start-up lines, the SMAPI badge, the console (drag clamp,
// CLEAR), the duck, the fonts and the colours.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import { Origin } from "selenium-webdriver";

import { startRepoServer } from "../../tests/fixtures/repo-server.mjs";
import { sleep, startApp, writeTree } from "./harness.mjs";

const DUCK_MESSAGES = [
  "QUACK! 🦆 A wild duck appears!",
  "🦆 QUACK QUACK! Did someone say mods?",
  "🦆 Quack... the duck blesses your modded farm.",
  "QUACK! 🦆 Achievement unlocked: Duck Whisperer",
  "🦆 *waddles through your mod list* QUACK!",
];

const STAMP = /^\[(\d\d):(\d\d):(\d\d)\] /;

// Seconds between a line's stamp and now, on the local clock (across midnight too).
function stampAge(line) {
  const [, h, m, s] = STAMP.exec(line).map(Number);
  const now = new Date();
  const secondsNow = now.getHours() * 3600 + now.getMinutes() * 60 + now.getSeconds();
  return (secondsNow - (h * 3600 + m * 60 + s) + 86400) % 86400;
}

test("a first start: the mods tab, the console closed, the start-up lines", async (t) => {
  const app = await startApp(t);
  const tab = await app.byText("Mod Browser", { role: "button" });
  assert.equal(await tab.getAttribute("aria-current"), "page");
  assert.equal(await app.consoleOpen(), false);
  await app.byText("► CONSOLE", { role: "button" });

  // The state layer's start-up lines; the Mod Browser screen writes its own after them.
  const lines = await app.consoleLines();
  for (const line of lines) {
    assert.match(line, STAMP);
    assert.ok(stampAge(line) < 60, `${line} is not stamped with the time now`);
  }
  const messages = await app.consoleMessages();
  assert.equal(messages[0], "Loading profiles…");
  assert.deepEqual(
    messages.filter((m) => m.startsWith("Loaded ")),
    ["Loaded 0 profile(s). Active: none."],
  );
  // The two start-up calls answer in either order; one line tells of the loader.
  assert.deepEqual(
    messages.filter((m) => m.startsWith("SMAPI")),
    ["SMAPI not detected."],
  );
  await app.byText("▼ CONSOLE", { role: "button" });
});

test("an active id that names no profile", async (t) => {
  const state = {
    active_profile_id: "gone",
    profiles: [{ id: "p1", name: "One", mods: [] }],
    backend_url: "http://127.0.0.1:5000",
  };
  const app = await startApp(t, { state });
  const messages = await app.consoleMessages();
  assert.ok(messages.includes("Loaded 1 profile(s). Active: none."), messages.join("\n"));
});

// The loader counts as installed when its program is in the game folder; its version is read
// from its dependency file.
function installLoader(home, version) {
  writeTree(home.gameDir, {
    "StardewModdingAPI.exe": "MZ",
    "StardewModdingAPI.deps.json": JSON.stringify({
      libraries: { [`StardewModdingAPI/${version}`]: { type: "project" } },
    }),
  });
}

test("the SMAPI badge", async (t) => {
  const cases = [
    { name: "no game folder", setup: () => {}, glyph: "!", tooltip: "SMAPI not detected" },
    {
      name: "an installed loader",
      setup: (home) => installLoader(home, "4.1.10"),
      glyph: "✓",
      // The version from the game's files is isolated for direction inside the tooltip.
      tooltip: "SMAPI \u20684.1.10\u2069",
      line: "SMAPI detected: v4.1.10.",
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const app = await startApp(t, { setup: c.setup });
      const badge = await app.title(c.tooltip);
      assert.equal(await badge.getText(), c.glyph);
      // The badge sits in the "smapi" tab, after its label.
      const tab = await app.byText("SMAPI", { role: "button", exact: false });
      const inTab = await tab.findElements({ css: `[title="${c.tooltip}"]` });
      assert.equal(inTab.length, 1);
      // 0.25rem (4 px) after the label's text.
      const gap = await app.driver.executeScript(
        `const badge = arguments[0];
         return badge.getBoundingClientRect().left - badge.previousElementSibling.getBoundingClientRect().right;`,
        inTab[0],
      );
      assert.equal(gap, 4);
      if (c.line) assert.ok((await app.consoleMessages()).includes(c.line));
    });
  }
});

test("the console's drag handle keeps the height between 80 px and 0.7 of the window", async (t) => {
  const app = await startApp(t);
  assert.equal(await app.driver.executeScript("return window.innerHeight"), 700);
  await app.openConsole();
  const panel = await app.byText("CONSOLE", { role: "region" });
  const handle = await panel.findElement({ css: ".sdv-console-handle" });
  const height = async () => (await panel.getRect()).height;
  assert.equal(await height(), 200);

  const drag = (dy) =>
    app.driver
      .actions()
      .move({ origin: handle })
      .press()
      .move({ origin: Origin.POINTER, x: 0, y: dy })
      .release()
      .perform();
  await drag(-400); // would give 600
  assert.equal(await height(), 490);
  await drag(430); // would give 60
  assert.equal(await height(), 80);
  await drag(-100);
  assert.equal(await height(), 180);
  // Closing and opening again keeps the height.
  await (await app.byText("▼ CONSOLE", { role: "button" })).click();
  await app.openConsole();
  assert.equal(
    await (await app.byText("CONSOLE", { role: "region" })).getRect().then((r) => r.height),
    180,
  );
});

test("the duck, and CLEAR", async (t) => {
  const app = await startApp(t);
  const version = await app.title("v0.1.0");
  const clicks = (n) => {
    const actions = app.driver.actions();
    for (let i = 0; i < n; i++) actions.click(version);
    return actions.perform();
  };
  const duckShown = async () =>
    (await app.driver.findElements({ css: '[title="QUACK!"]' })).length > 0;

  // Two clicks, a pause over 800 ms, two clicks: the count began anew, no duck. (Each chain
  // of actions runs in the driver, so its timing does not depend on round trips.)
  await app.driver
    .actions()
    .click(version)
    .click(version)
    .pause(900)
    .click(version)
    .click(version)
    .perform();
  await sleep(100);
  assert.equal(await duckShown(), false);
  assert.equal(await app.consoleOpen(), false);

  // Three quick clicks: the duck, the console opened, one line.
  await sleep(900);
  await clicks(3);
  const duck = await app.title("QUACK!");
  assert.equal(await duck.getText(), "🦆");
  await app.byText("CONSOLE", { role: "region" });
  const ducks = async () => (await app.consoleMessages()).filter((m) => DUCK_MESSAGES.includes(m));
  assert.equal((await ducks()).length, 1, (await app.consoleMessages()).join("\n"));

  // CLEAR empties the console, which stays open.
  await (await app.byText("CLEAR", { role: "button" })).click();
  await app.byText("No output yet.");
  assert.deepEqual(await app.consoleLines(), []);
  assert.equal(await app.consoleOpen(), true);

  // Six quick clicks start it twice.
  await clicks(6);
  await app.waitFor(async () => (await ducks()).length >= 2, { message: "two duck lines" });
  assert.equal((await ducks()).length, 2);
});

test("the pixel fonts come with the page and are in use", async (t) => {
  const app = await startApp(t);
  const fonts = await app.script(`
    await document.fonts.ready;
    const faces = [...document.fonts].map((f) => ({ family: f.family.replaceAll('"', ""), status: f.status, display: f.display, weight: f.weight }));
    const family = (el) => getComputedStyle(el).fontFamily;
    // Where each face's files come from, as the style sheet names them.
    const resources = [...document.styleSheets].flatMap((sheet) => [...sheet.cssRules])
      .filter((rule) => rule instanceof CSSFontFaceRule)
      .flatMap((rule) => [...rule.style.getPropertyValue("src").matchAll(/url\\("?([^")]+)"?\\)/g)])
      .map((match) => new URL(match[1], document.baseURI).href);
    return { faces, body: family(document.body), title: family(document.querySelector("h1")), resources };
  `);
  for (const family of ["Press Start 2P", "VT323"]) {
    const face = fonts.faces.find((f) => f.family === family && f.status === "loaded");
    assert.ok(face, `${family} is not loaded: ${JSON.stringify(fonts.faces)}`);
    assert.equal(face.display, "swap");
    assert.equal(face.weight, "400");
  }
  assert.match(fonts.body, /^"?VT323"?,/);
  assert.match(fonts.title, /^"?Press Start 2P"?,/);
  assert.ok(fonts.resources.length >= 2, JSON.stringify(fonts.resources));
  // The page's files, or the faces of the page's marks that the style sheet carries.
  for (const name of fonts.resources) {
    assert.match(name, /^(tarnwick:\/\/localhost\/assets\/|data:font\/woff2;base64,)/);
  }
});

test("colours of the body, the header and the console", async (t) => {
  const app = await startApp(t);
  await app.openConsole();
  const colours = await app.driver.executeScript(`
    const css = (el) => getComputedStyle(el);
    const header = document.querySelector("header");
    const panel = document.querySelector('section[aria-label="CONSOLE"]');
    return {
      body: [css(document.body).backgroundColor, css(document.body).color],
      header: [css(header).backgroundColor, css(header).borderBottomColor, css(header).borderBottomWidth],
      console: [css(panel).backgroundColor, css(panel).borderTopColor, css(panel).borderTopWidth,
                css(panel.lastElementChild).color],
      activeTab: css(document.querySelector('[aria-current="page"]')).color,
    };`);
  assert.deepEqual(colours, {
    body: ["rgb(58, 122, 58)", "rgb(245, 230, 200)"],
    header: ["rgb(58, 32, 16)", "rgb(200, 120, 48)", "4px"],
    console: ["rgb(42, 26, 8)", "rgb(240, 192, 64)", "3px", "rgb(200, 168, 120)"],
    activeTab: "rgb(240, 192, 64)",
  });
});

test("a screen that fails while drawing shows its error, and the frame goes on working", async (t) => {
  const app = await startApp(t);
  // The Profiles screen trims its field's text while drawing; here that throws, for as long
  // as the tab's click and its drawing take.
  await app.script(`
    const trim = String.prototype.trim;
    String.prototype.trim = function () {
      if (window.__breakTrim) throw new Error("broken on purpose");
      return trim.call(this);
    };
    window.__breakTrim = true;
    [...document.querySelectorAll("nav button")].find((b) => b.textContent.includes("Profiles")).click();
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50)));
    window.__breakTrim = false;`);
  await app.byText("❌ This screen failed and cannot be shown: broken on purpose");
  await (await app.byText("► CONSOLE", { role: "button" })).click();
  await app.byText("▼ CONSOLE", { role: "button" });
  await (await app.byText("Upload Mod", { role: "nav button", exact: false })).click();
  await app.byText("⬆️ Upload Mod", { role: "heading", exact: false });
  await (await app.byText("Profiles", { role: "nav button", exact: false })).click();
  await app.byText("No profiles yet. Create one above!");
});

test("an answer that is not a state fails its operation and leaves the frame drawn", async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tarnwick-repo-"));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const server = await startRepoServer({ dir, chunkSize: 1024, stallAfterBytes: 1 });
  t.after(() => server.close());
  server.addMod({ name: "Held", version: "1", fileName: "Held.dll", data: Buffer.alloc(8192, 3) });
  const profile = { id: "77777777-7777-4777-8777-777777777777", name: "Main", mods: [] };
  const app = await startApp(t, {
    state: { active_profile_id: profile.id, profiles: [profile], backend_url: server.url },
  });
  await (await app.byText("⬇ Install", { role: "button" })).click();
  await app
    .waitFor(() => app.script("return /Downloading… \\d+%/.test(document.body.innerText);"), {
      message: "the held download",
    })
    .catch(async (e) => {
      throw new Error(`${e.message}: ${await app.script("return document.body.innerText;")}`);
    });
  // The answer to every call still open, the held download's among them, is not a state.
  await app.script(`
    const answers = [];
    for (let id = 1; id < 1000; id++) answers.push({ id, ok: "not a state" });
    window.__tarnwick_receive(JSON.stringify(answers));`);
  await app.byText("❌ The program answered with something that is not a state.");
  await (await app.byText("Profiles", { role: "nav button", exact: false })).click();
  await app.byText("Main", { role: "region" });
  assert.deepEqual(app.readState().profiles[0].mods, []);
});

test("the alert and the link handlers catch their refusals", async (t) => {
  const app = await startApp(t);
  await app.script(`
    window.__rejections = [];
    window.addEventListener("unhandledrejection", (e) => window.__rejections.push(String(e.reason)));
    const link = document.createElement("a");
    link.href = "https://-refused.invalid/";
    link.target = "_blank";
    link.textContent = "refused link";
    document.querySelector("main").append(link);`);
  // A lone surrogate is no JSON text the native side reads: the alert's command is refused.
  await app.script('window.alert("\\ud800");');
  await (await app.byText("refused link", { role: "link" })).click();
  await sleep(500);
  assert.deepEqual(await app.script("return window.__rejections;"), []);
  // Both commands were refused, and the page goes on.
  assert.deepEqual(await app.desktopLog(), []);
  await app.byText("Mod Browser", { role: "nav button", exact: false });
});

test("names outside basic Latin are drawn in the pixel fonts, and only drawn subsets load", async (t) => {
  const app = await startApp(t);
  const fonts = await app.script(`
    const names = ["Łódź", "Ёлка", "Ωmega"];
    for (const family of ["var(--font-pixel)", "var(--font-pixel-body)"]) {
      const line = document.createElement("p");
      line.style.fontFamily = family;
      line.textContent = names.join(" ");
      document.querySelector("main").append(line);
    }
    await document.fonts.ready;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    await document.fonts.ready;
    const faces = [...document.fonts].map((f) => ({
      family: f.family.replaceAll('"', ""), range: f.unicodeRange, status: f.status }));
    const drawn = (family) => names.map((n) => document.fonts.check("16px \\"" + family + "\\"", n));
    return { faces, title: drawn("Press Start 2P"), body: drawn("VT323") };
  `);
  const face = (family, codePoint) =>
    fonts.faces.find(
      (f) =>
        f.family === family &&
        f.range.split(",").some((part) => {
          const [from, to = from] = part
            .trim()
            .slice(2)
            .split("-")
            .map((h) => parseInt(h, 16));
          return codePoint >= from && codePoint <= to;
        }),
    );
  // Every subset that the packages ship is there: five and three faces.
  assert.equal(fonts.faces.filter((f) => f.family === "Press Start 2P").length, 5);
  assert.equal(fonts.faces.filter((f) => f.family === "VT323").length, 3);
  for (const [family, char] of [
    ["Press Start 2P", "Ł"],
    ["Press Start 2P", "Ё"],
    ["Press Start 2P", "Ω"],
    ["VT323", "Ł"],
  ]) {
    assert.equal(face(family, char.codePointAt(0))?.status, "loaded", `${family} for ${char}`);
  }
  // Nothing on the page is Vietnamese: that subset is never fetched.
  assert.equal(face("VT323", 0x1ea0).status, "unloaded");
  assert.deepEqual(fonts.title, [true, true, true]);
  assert.equal(fonts.body[0], true);
});

test("the hard shadows and sheens of cards and buttons are the pixels of their first rules", async (t) => {
  const app = await startApp(t);
  // The same boxes twice on the grass, 352 px apart (a whole number of its 16 px squares):
  // drawn by the page's own rules, and with their strips hidden and a box-shadow in their
  // place, as the look was first written.
  await app.script(`
    const style = document.createElement("style");
    style.textContent = \`
      .box-shadow::before, .box-shadow::after { display: none !important; }
      .box-shadow.sdv-mod-card, .box-shadow.sdv-btn { box-shadow: 3px 3px 0 #1e0e04; }
      .box-shadow.sdv-btn-secondary, .box-shadow.sdv-btn-danger { box-shadow: 2px 2px 0 #1e0e04; }
      .box-shadow.raised { box-shadow: 4px 4px 0 #1e0e04 !important; }
      .strips.raised { --sdv-lift: 4px !important; }
      .box-shadow.sdv-card {
        background: #4a2e12; box-shadow: 4px 4px 0 #1e0e04, inset 0 1px 0 #f0c0401a;
      }
      .box-shadow.sdv-card::after {
        display: block !important; inset: 0; height: auto; background: none;
        border-top: 1px solid #ffffff14; border-left: 1px solid #ffffff14;
      }
      .box-shadow.sdv-progress-track { background: #2a1a08; box-shadow: inset 1px 1px 0 #1e0e04; }\`;
    document.head.append(style);
    const boxes = (kind) => {
      const column = document.createElement("div");
      column.style.cssText = "display:flex;flex-direction:column;gap:12px;width:300px";
      column.innerHTML =
        '<div class="sdv-card"><div>Panel</div><div class="sdv-progress-track"></div><div class="sdv-progress-track">' +
        '<div class="sdv-progress-fill" style="transform:translateX(-60%)"></div></div></div>' +
        '<div class="sdv-mod-card flex"><div>Card</div></div>' +
        '<div class="sdv-mod-card sdv-mod-installed flex"><div>Mod</div><button class="sdv-btn">Install</button></div>' +
        '<div><button class="sdv-btn">A</button> <button class="sdv-btn raised">B</button> ' +
        '<button class="sdv-btn-secondary">C</button> <button class="sdv-btn-danger">D</button> ' +
        '<button class="sdv-btn" disabled>E</button></div>';
      for (const box of column.querySelectorAll(".sdv-card, .sdv-mod-card, .sdv-progress-track, button")) box.classList.add(kind);
      return column;
    };
    const sheet = document.createElement("div");
    sheet.className = "sdv-bg-pattern";
    sheet.style.cssText = "position:fixed;left:0;top:0;width:760px;height:360px;z-index:99;display:flex;gap:52px;padding:20px";
    sheet.append(boxes("strips"), boxes("box-shadow"));
    document.body.append(sheet);
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  `);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tarnwick-look-"));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const shot = path.join(dir, "shot.png");
  fs.writeFileSync(shot, Buffer.from(await app.driver.takeScreenshot(), "base64"));
  const crop = (x, name) => {
    const out = path.join(dir, name);
    execFileSync("convert", [shot, "-crop", `340x320+${x}+10`, "+repage", out]);
    return out;
  };
  // compare prints the number of differing pixels on standard error. A translucent line
  // blended as a background layer and as a border may round one level apart (of 255), so
  // pixels within 1 % are the same; a line doubled or moved differs by far more.
  const compared = spawnSync("compare", [
    "-metric",
    "AE",
    "-fuzz",
    "1%",
    crop(10, "strips.png"),
    crop(362, "box-shadow.png"),
    "null:",
  ]);
  const differing = compared.stderr.toString();
  assert.equal(differing.trim(), "0");
});

// The pixels of a crop that differ from its most common colour: none for a blank crop.
function inkIn(file) {
  const histogram = execFileSync("convert", [file, "-format", "%c", "histogram:info:-"]).toString();
  const counts = [...histogram.matchAll(/^\s*(\d+):/gm)].map((m) => Number(m[1]));
  return counts.reduce((a, b) => a + b, 0) - Math.max(...counts);
}

test("every mark of the page's texts is drawn, on a machine without an emoji font", async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tarnwick-marks-"));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const server = await startRepoServer({ dir: path.join(dir, "repo") });
  t.after(() => server.close());
  server.addMods([
    { name: "Kept", version: "1", fileName: "Kept.dll", data: Buffer.alloc(10, 1) },
    { name: "Gone", version: "1", fileName: "Gone.dll", data: Buffer.alloc(10, 2) },
  ]);
  const [kept, gone] = server.entries();
  const id = "77777777-7777-4777-8777-777777777777";
  const app = await startApp(t, {
    state: {
      active_profile_id: id,
      profiles: [
        {
          id,
          name: "Main",
          mods: [{ name: "Kept", version: "1", hash: kept.hash, file_name: "Kept.dll" }],
        },
      ],
      backend_url: server.url,
    },
  });
  // A failed install shows "❌"; the list shows "✅ Installed" and the copy buttons.
  await app.byText("✅ Installed");
  server.removeMod(gone.hash);
  await (await app.byText("⬇ Install", { role: "button" })).click();
  await app.byText("❌ ", { role: "bdi", exact: false });
  server.set({ failStatus: 503, failOn: ["list"] });
  await (await app.byText("↻ Refresh", { role: "button" })).click();
  await app.byText("⚠️ ", { role: ".sdv-error bdi", exact: false });

  // Where each mark is drawn: the rectangle of its first character in the element that
  // shows it.
  const MARKS = [
    ["nav button", "📦"],
    ["nav button", "⬆"],
    ["nav button", "👤"],
    ["nav button", "🗂"],
    ["nav button", "⚙"],
    ["nav button", "🔧"],
    ["header span", "🌾"],
    ["footer span", "🌱"],
    ["h2", "📦"],
    [".sdv-mod-card span", "✅"],
    [".sdv-mod-card bdi", "❌"],
    [".sdv-mod-card button", "📋"],
    [".sdv-error bdi", "⚠"],
  ];
  const locate = `
    const [marks] = arguments;
    await document.fonts.ready;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return marks.map(([selector, mark]) => {
      for (const el of document.querySelectorAll(selector)) {
        const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const at = node.textContent.indexOf(mark);
          if (at < 0) continue;
          const range = document.createRange();
          range.setStart(node, at);
          range.setEnd(node, at + mark.length);
          const r = range.getBoundingClientRect();
          node.parentElement.dataset.mark = String(marks.indexOf(marks.find((m) => m[1] === mark && m[0] === selector)));
          return { rect: [r.left, r.top, r.width, r.height].map(Math.round) };
        }
      }
      return null;
    });`;
  const found = await app.script(locate, MARKS);
  found.forEach((f, i) => assert.ok(f, `no ${MARKS[i][1]} in ${MARKS[i][0]}`));
  const shot = path.join(dir, "marks.png");
  fs.writeFileSync(shot, Buffer.from(await app.driver.takeScreenshot(), "base64"));

  // What the web view draws for a character that no font has, in the same places: the
  // marks must differ from it.
  const missing = await app.script(
    `const [count] = arguments;
     const spans = Array.from({ length: count }, (_, i) => {
       const el = document.querySelector('[data-mark="' + i + '"]');
       const span = document.createElement("span");
       span.textContent = "\\u{10FFFD}";
       el.after(span);
       return span;
     });
     await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
     return spans.map((s) => { const r = s.getBoundingClientRect(); return [r.left, r.top].map(Math.round); });`,
    found.length,
  );
  const missingShot = path.join(dir, "missing.png");
  fs.writeFileSync(missingShot, Buffer.from(await app.driver.takeScreenshot(), "base64"));

  const crop = (file, [x, y], [w, h], name) => {
    const out = path.join(dir, name);
    execFileSync("convert", [file, "-crop", `${w}x${h}+${x}+${y}`, "+repage", out]);
    return out;
  };
  found.forEach(({ rect }, i) => {
    const [x, y, w, h] = rect;
    const mark = crop(shot, [x, y], [w, h], `mark-${i}.png`);
    const box = crop(missingShot, missing[i], [w, h], `missing-${i}.png`);
    const ink = inkIn(mark);
    assert.ok(ink > (w * h) / 20, `${MARKS[i][1]} is blank (${ink} of ${w * h} pixels)`);
    const differing = Number(
      spawnSync("compare", ["-metric", "AE", "-fuzz", "10%", mark, box, "null:"]).stderr.toString(),
    );
    assert.ok(differing > (w * h) / 10, `${MARKS[i][1]} looks like a missing glyph (${differing})`);
  });

  // The marks of the page's own texts come from the small faces inside the style sheet; the
  // emoji font's subsets by range, which are there for outside text, are not fetched at all.
  const faces = await app.script(`
    await document.fonts.ready;
    const status = (family) => [...document.fonts]
      .filter((f) => f.family.replaceAll('"', "") === family).map((f) => f.status);
    return { marks: status("Tarnwick Marks"), emoji: status("Noto Emoji") };`);
  assert.ok(faces.marks.length > 0 && faces.marks.includes("loaded"), JSON.stringify(faces));
  assert.ok(faces.emoji.length > 0 && !faces.emoji.includes("loaded"), JSON.stringify(faces));
});
