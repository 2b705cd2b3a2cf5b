// The page from the keyboard and as assistive technology reads it, in the real window.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import { Key } from "selenium-webdriver";

import { startRepoServer } from "../../tests/fixtures/repo-server.mjs";
import { startApp } from "./harness.mjs";
import { openTab } from "./screens.mjs";

const MAIN = "11111111-1111-4111-8111-111111111111";
const SECOND = "22222222-2222-4222-8222-222222222222";

function keys(app, ...k) {
  return app.driver
    .actions()
    .sendKeys(...k)
    .perform();
}

// The focused element, by its tag, classes and accessible name.
function focused(app) {
  return app.driver.executeScript(`
    const el = document.activeElement;
    return { tag: el.tagName.toLowerCase(), className: el.className,
             label: el.getAttribute("aria-label"), text: el.textContent };`);
}

// The texts that an element's aria-labelledby or aria-describedby names.
function referenced(app, element, attribute) {
  return app.driver.executeScript(
    `return (arguments[0].getAttribute(arguments[1]) ?? "").split(" ").filter(Boolean)
       .map((id) => document.getElementById(id).textContent.trim()).join(" ");`,
    element,
    attribute,
  );
}

test("profiles: accessible names of the field and each card's buttons; Escape cancels a rename and gives the focus back", async (t) => {
  const profiles = [
    { id: MAIN, name: "Main Farm", mods: [] },
    { id: SECOND, name: "Second", mods: [] },
  ];
  const app = await startApp(t, {
    state: { active_profile_id: MAIN, profiles, backend_url: "http://127.0.0.1:9" },
  });
  await openTab(app, "Profiles");
  await app.byText("New profile name", { role: "textbox" });
  // Each button names its profile after its own visible text; the texts stay as they were.
  for (const name of ["Rename Main Farm", "Delete Main Farm", "Activate Second", "Rename Second"]) {
    await app.byText(name, { role: "button" });
  }
  assert.equal(
    await (await app.byText("Activate Second", { role: "button" })).getText(),
    "Activate",
  );

  await (await app.byText("Rename Second", { role: "button" })).click();
  const editor = await app.byText("New name for Second", { role: "textbox" });
  await editor.sendKeys("X");
  await keys(app, Key.ESCAPE);
  await app.waitFor(async () => (await app.allByText("New name for Second")).length === 0, {
    message: "the editor to close",
  });
  await app.byText("Second", { role: "region" });
  assert.equal(app.readState().profiles[1].name, "Second");

  // The focus is back on the card's Rename button: Enter opens the editor again, and Enter
  // in it saves.
  assert.equal((await focused(app)).label, "Rename Second");
  await keys(app, Key.ENTER);
  const again = await app.byText("New name for Second", { role: "textbox" });
  assert.ok(
    await app.driver.executeScript("return document.activeElement === arguments[0]", again),
  );
  await keys(app, "!", Key.ENTER);
  await app.byText("Second!", { role: "region" });
  await app.waitFor(() => app.readState().profiles[1].name === "Second!", {
    message: "the rename saved",
  });
  await app.waitFor(async () => (await focused(app)).label === "Rename Second!", {
    message: "the focus back on the renamed card's Rename button",
  });
});

test("Enter uploads from the upload form and saves the Settings; a required field's error goes once it is typed", async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tarnwick-repo-"));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const server = await startRepoServer({ dir });
  t.after(() => server.close());
  const app = await startApp(t, {
    state: { active_profile_id: null, profiles: [], backend_url: server.url },
  });
  await openTab(app, "Upload Mod");
  const file = path.join(dir, "Keyed_Mod.dll");
  fs.writeFileSync(file, "keyed");
  await (
    await app.byText("Mod File (.zip / .jar / .dll)", { role: "input[type=file]" })
  ).sendKeys(file);
  const version = await app.byText("Version", { role: "textbox" });
  await version.sendKeys(Key.ENTER);
  await app.byText("❌ Version is required.");
  await version.sendKeys("2");
  await app.waitFor(async () => (await app.allByText("❌ Version is required.")).length === 0, {
    message: "the required-field error gone",
  });
  await version.sendKeys(Key.ENTER);
  await app.byText("✅ Upload successful!");
  assert.deepEqual(
    server.entries().map((e) => [e.name, e.version]),
    [["Keyed Mod", "2"]],
  );

  await openTab(app, "Settings");
  const field = await app.byText("Backend URL", { role: "textbox" });
  await field.sendKeys("/", Key.ENTER);
  await app.byText("✅ Saved!");
  assert.equal(app.readState().backend_url, server.url + "/");
});

test("the tabs: a whole focus ring, the SMAPI tab named apart from its badge, the console handle", async (t) => {
  const app = await startApp(t);
  // The SMAPI tab is named "SMAPI"; its badge describes it.
  const smapi = await app.byText("SMAPI", { role: "nav button" });
  await app.title("SMAPI not detected");
  assert.equal(await referenced(app, smapi, "aria-describedby"), "SMAPI not detected");

  // From the keyboard a tab's focus ring lies inside the tab, so the bar clips none of it.
  await app.driver.executeScript(`document.querySelector("nav button").focus();`);
  await keys(app, Key.TAB);
  const ring = await app.driver.executeScript(`
    const tab = document.activeElement;
    const nav = tab.closest("nav");
    const style = getComputedStyle(tab);
    const t = tab.getBoundingClientRect(), n = nav.getBoundingClientRect();
    const offset = parseFloat(style.outlineOffset), width = parseFloat(style.outlineWidth);
    return { text: tab.textContent, style: style.outlineStyle, width,
             inside: offset + width <= 0 && t.top >= n.top && t.bottom <= n.bottom };`);
  assert.deepEqual(ring, { text: "⬆️Upload Mod", style: "solid", width: 2, inside: true });

  // The console's handle answers the arrow keys as a drag would, within the same bounds.
  await app.openConsole();
  const handle = await app.byText("Console height", { role: "[role=separator]" });
  const height = async () => Number(await handle.getAttribute("aria-valuenow"));
  assert.equal(await height(), 200);
  await app.driver.executeScript("arguments[0].focus()", handle);
  await keys(app, Key.ARROW_UP, Key.ARROW_UP);
  assert.equal(await height(), 240);
  const panel = await app.byText("CONSOLE", { role: "region" });
  assert.equal((await panel.getRect()).height, 240);
  await keys(app, Key.ARROW_DOWN);
  assert.equal(await height(), 220);
  for (let i = 0; i < 10; i++) await keys(app, Key.ARROW_DOWN);
  assert.equal(await height(), 80);
});

test("a keyboard install keeps the focus on the card; the profile menu is named by its label", async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tarnwick-repo-"));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const server = await startRepoServer({ dir });
  t.after(() => server.close());
  server.addMods([
    { name: "Alpha", version: "1", fileName: "Alpha.dll", data: Buffer.alloc(900, 1) },
  ]);
  const app = await startApp(t, {
    state: {
      active_profile_id: MAIN,
      profiles: [{ id: MAIN, name: "Main Farm", mods: [] }],
      backend_url: server.url,
    },
  });
  const menu = await app.byText("", { role: "button[aria-haspopup]", exact: false });
  assert.equal(await referenced(app, menu, "aria-labelledby"), "Install into profile: Main Farm");

  const install = await app.byText("⬇ Install", { role: "button" });
  await app.driver.executeScript("arguments[0].focus()", install);
  await keys(app, Key.ENTER);
  await app.waitFor(async () => (await app.allByText("✅ Installed")).length > 0, {
    message: "the mod installed",
  });
  const now = await focused(app);
  assert.equal(now.tag, "div");
  assert.match(now.className, /sdv-mod-card/);
  assert.match(now.text, /^Alpha/);
  // From the card, the keyboard goes on to the copy button inside it.
  await keys(app, Key.TAB);
  assert.equal((await focused(app)).label, "Copy SHA-256 hash");
});
