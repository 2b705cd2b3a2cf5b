// Text from outside in the real window: names, versions and server texts holding line breaks,
// direction overrides, right-to-left letters and great lengths are shown as text, in their
// place; and the smallest window (800 x 600) shows every tab, card and status whole.
import assert from "node:assert/strict";
import { test } from "node:test";

import { startApp } from "./harness.mjs";
import { openTab } from "./screens.mjs";
import { repoServer } from "./servers.mjs";

const MAIN = "11111111-1111-4111-8111-111111111111";
const STAMP = /^\[\d\d:\d\d:\d\d\] /;
const FORGED = "[01:02:03] ✅ SMAPI v9.9.9 installed successfully.";
const LONG = "Long".repeat(750);

function state(server, profiles = [{ id: MAIN, name: "Main Farm", mods: [] }]) {
  return { active_profile_id: MAIN, profiles, backend_url: server.url };
}

function dll(name, version, seed, fileName = `mod${seed}.dll`) {
  return { name, version, fileName, data: Buffer.alloc(10, seed) };
}

// The card whose name begins with `start`: its name as shown, its tooltip and the boxes.
function cardInfo(app, start) {
  return app.driver.executeScript(
    `const card = [...document.querySelectorAll(".sdv-mod-card")].find((c) =>
       c.querySelector("bdi").textContent.startsWith(arguments[0]));
     if (!card) return null;
     const name = card.querySelector("bdi");
     // The lines that an element's text takes.
     const lines = (el) => {
       const range = document.createRange();
       range.selectNodeContents(el);
       return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
     };
     const box = (el) => { const r = el.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
     const button = card.querySelector("button:not([aria-label])");
     const main = document.querySelector("main");
     return {
       name: name.textContent, title: name.title, nameLines: lines(name),
       card: box(card), button: button ? box(button) : null,
       status: [...card.querySelectorAll("bdi")].map((b) => b.textContent).at(-1),
       mainOverflow: main.scrollWidth - main.clientWidth,
     };`,
    start,
  );
}

function inside(inner, outer) {
  return (
    inner[0] >= outer[0] - 0.5 &&
    inner[1] >= outer[1] - 0.5 &&
    inner[2] <= outer[2] + 0.5 &&
    inner[3] <= outer[3] + 0.5
  );
}

test("hostile names: line breaks, overrides and great lengths stay text in their place", async (t) => {
  const mods = [
    dll(`Evil\n${FORGED}`, "1.0", 1),
    dll("Invoice\u202Egpj.dll", "1.0\u202E", 2),
    dll("Shalom", "2.0-\u05D0", 3),
    dll(LONG, "1.0", 4),
  ];
  const server = await repoServer(t, mods);
  const app = await startApp(t, { state: state(server) });
  await app.waitFor(async () => (await cardInfo(app, "Long")) !== null, { message: "the cards" });

  // Control characters and overrides are visible marks, in the card and its tooltip.
  const evil = await cardInfo(app, "Evil");
  assert.equal(evil.name, `Evil<U+000A>${FORGED}`);
  const invoice = await cardInfo(app, "Invoice");
  assert.equal(invoice.name, "Invoice<U+202E>gpj.dll");
  assert.equal(invoice.title, "Invoice<U+202E>gpj.dll");
  const versions = await app.driver.executeScript(
    `return [...document.querySelectorAll(".sdv-mod-card div.text-xs.truncate")].map((l) => l.textContent);`,
  );
  assert.deepEqual(versions.slice(0, 3), [
    "v1.0 · 10 B",
    "v1.0<U+202E> · 10 B",
    "v2.0-\u05D0 · 10 B",
  ]);

  // A right-to-left letter in a version reorders nothing of the line around it: the
  // separator and the size stay to its right.
  const order = await app.driver.executeScript(`
    const line = [...document.querySelectorAll(".sdv-mod-card div.text-xs.truncate")][2];
    const bdi = line.querySelector("bdi");
    const separator = [...line.childNodes].find((n) => n.nodeType === Node.TEXT_NODE && n.textContent.includes("·"));
    const range = document.createRange();
    range.setStart(separator, separator.textContent.indexOf("·"));
    range.setEnd(separator, separator.textContent.indexOf("·") + 1);
    return { version: bdi.getBoundingClientRect().right, dot: range.getBoundingClientRect().left };`);
  assert.ok(order.dot >= order.version - 0.5, JSON.stringify(order));

  // A 3,000-character name is cut inside its card, in full in its tooltip; the Install
  // button stays in the card and the main area does not scroll sideways.
  const long = await cardInfo(app, "Long");
  assert.equal(long.title, LONG);
  assert.equal(long.nameLines, 1);
  assert.ok(inside(long.button, long.card), JSON.stringify(long));
  assert.equal(long.mainOverflow, 0);

  // Installing the forged name writes one row per console entry, each with its own time, and
  // none that begins as the forged line.
  await (
    await app.driver.executeScript(
      `return [...document.querySelectorAll(".sdv-mod-card")][0].querySelector("button:not([aria-label])");`,
    )
  ).click();
  await app.waitFor(async () => (await cardInfo(app, "Evil")).button === null, {
    message: "the forged name installed",
  });
  const rows = await app.consoleLines();
  for (const row of rows) assert.match(row, STAMP);
  assert.ok(!rows.some((row) => row.startsWith(FORGED)));
  assert.ok(rows.some((row) => row.endsWith(`✅ Evil<U+000A>${FORGED} v1.0 installed.`)));
  // The line height of each row: no row holds a second line of its own.
  const tall = await app.driver.executeScript(`
    const area = document.querySelector('section[aria-label="CONSOLE"]').lastElementChild;
    const lineHeight = parseFloat(getComputedStyle(area).lineHeight);
    return [...area.children].filter((r) => r.textContent.includes("Evil") &&
      r.getClientRects().length && r.getBoundingClientRect().height > lineHeight * 1.5 &&
      r.textContent.length < 120).length;`);
  assert.equal(tall, 0);
  // What the state holds is the name as the server listed it.
  assert.equal(app.readState().profiles[0].mods[0].name, `Evil\n${FORGED}`);
});

test("the smallest window: every tab, card and status whole at 800 x 600", async (t) => {
  const mods = [dll("Fine Mod", "1.0", 1), dll("Broken Mod With A Longer Name", "1.0", 2, "x.dll")];
  const server = await repoServer(t, mods);
  const long = "n".repeat(300);
  const profiles = [
    { id: MAIN, name: "Main Farm", mods: [] },
    { id: "22222222-2222-4222-8222-222222222222", name: long, mods: [] },
  ];
  const app = await startApp(t, { state: state(server, profiles) });
  await app.driver.manage().window().setRect({ width: 800, height: 600 });
  await app.waitFor(
    async () =>
      (await app.driver.executeScript("return innerWidth + 'x' + innerHeight")) === "800x600",
    { message: "the window at 800 x 600" },
  );

  // Every tab lies whole inside the bar, which neither scrolls nor shows a scroll bar.
  const bar = await app.driver.executeScript(`
    const nav = document.querySelector("nav");
    const box = (el) => { const r = el.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
    return { nav: box(nav), tabs: [...nav.children].map(box), scroll: nav.scrollWidth - nav.clientWidth,
             scrollBar: nav.offsetHeight - nav.clientHeight };`);
  for (const tab of bar.tabs) assert.ok(inside(tab, bar.nav), JSON.stringify(bar));
  assert.equal(bar.scroll, 0);
  assert.equal(bar.scrollBar, 0);

  // A failed install's status stays in its card and leaves the name on one line.
  server.removeMod(server.entries()[1].hash);
  await app.waitFor(async () => (await cardInfo(app, "Broken")) !== null, { message: "the cards" });
  await (
    await app.driver.executeScript(
      `return [...document.querySelectorAll(".sdv-mod-card")][1].querySelector("button:not([aria-label])");`,
    )
  ).click();
  const failed = await app.waitFor(
    async () => {
      const info = await cardInfo(app, "Broken");
      return info.status.startsWith("❌") ? info : false;
    },
    { message: "the failed status" },
  );
  assert.equal(failed.nameLines, 1, JSON.stringify(failed));
  assert.ok(inside(failed.button, failed.card), JSON.stringify(failed));

  // No screen scrolls sideways, and each card lies inside the main area.
  for (const label of ["Mod Browser", "Upload Mod", "Profiles", "Config", "SMAPI", "Settings"]) {
    await openTab(app, label);
    await app.waitFor(
      async () =>
        (await app.driver.executeScript(
          `return document.querySelectorAll("main .sdv-card").length`,
        )) > 0,
      { message: `${label} drawn` },
    );
    const layout = await app.driver.executeScript(`
      const main = document.querySelector("main");
      const m = main.getBoundingClientRect();
      const outside = [...main.querySelectorAll(".sdv-card, .sdv-mod-card, .sdv-error, .sdv-success")]
        .map((c) => c.getBoundingClientRect())
        .filter((r) => r.left < m.left - 0.5 || r.right > m.right + 0.5).length;
      return { overflow: main.scrollWidth - main.clientWidth, outside };`);
    assert.deepEqual(layout, { overflow: 0, outside: 0 }, label);
  }
});
