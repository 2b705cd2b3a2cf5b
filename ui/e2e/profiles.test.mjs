// The Profiles screen in the real window: create, rename, delete and activate.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { By, Key } from "selenium-webdriver";

import { sleep, startApp, writeTree } from "./harness.mjs";
import { cardButton, cardTexts, openTab, replaceText, screenLines } from "./screens.mjs";

const QUESTION = "Delete this profile? This cannot be undone.";
const NO_GAME = "Could not find Stardew Valley installation. Please ensure the game is installed.";

test("profiles: create trims the name, rename edits in place, delete waits for yes", async (t) => {
  const app = await startApp(t);
  const lines = () => screenLines(app);
  await openTab(app, "Profiles");
  await app.byText("No profiles yet. Create one above!");

  const field = await app.driver.findElement(By.css('input[placeholder="Profile name…"]'));
  const create = await app.byText("+ Create", { role: "button" });
  await field.sendKeys("   ");
  assert.equal(await create.isEnabled(), false);
  await field.sendKeys("Farm One  ");
  await create.click();
  await app.byText("Farm One", { role: "region" });
  assert.equal(await field.getAttribute("value"), "");
  await field.sendKeys("Second", Key.ENTER);
  await app.byText("Second", { role: "region" });
  assert.deepEqual(await cardTexts(app, "Second"), [
    "Second",
    "0 mods",
    "Activate",
    "Rename",
    "Delete",
  ]);

  // The editor takes the focus with the current name; Cancel sends nothing.
  await (await cardButton(app, "Second", "Rename")).click();
  const second = await app.driver.switchTo().activeElement();
  assert.equal(await second.getAttribute("value"), "Second");
  await second.sendKeys("X");
  await (await app.byText("Cancel", { role: "button" })).click();
  await app.byText("Second", { role: "region" });

  await (await cardButton(app, "Farm One", "Rename")).click();
  const editor = await app.driver.switchTo().activeElement();
  await replaceText(app, editor, "  Renamed  ");
  await (await app.byText("Save", { role: "button" })).click();
  await app.byText("Renamed", { role: "region" });

  const renamedId = app.readState().profiles[0].id;
  await app.queueDialogAnswer(false);
  await (await cardButton(app, "Renamed", "Delete")).click();
  await app.waitFor(async () => (await app.desktopLog()).length === 1, { message: "the question" });
  await app.queueDialogAnswer(true);
  await (await cardButton(app, "Renamed", "Delete")).click();
  await app.waitFor(async () => (await app.allByText("Renamed", { role: "region" })).length === 0, {
    message: "the card to go",
  });

  assert.deepEqual(
    (await app.desktopLog()).map((entry) => [entry.action, entry.text]),
    [
      ["question", QUESTION],
      ["question", QUESTION],
    ],
  );
  assert.deepEqual(
    app.readState().profiles.map((p) => p.name),
    ["Second"],
  );
  assert.equal(fs.existsSync(path.join(app.home.appDir, "profiles", renamedId)), false);
  // The "no" sent nothing and wrote nothing.
  await app.waitFor(async () => (await lines()).length === 9, { message: "the delete's lines" });
  assert.deepEqual(await lines(), [
    'Creating profile "Farm One"…',
    'Profile "Farm One" created.',
    'Creating profile "Second"…',
    'Profile "Second" created.',
    'Renaming profile to "Renamed"…',
    'Profile renamed to "Renamed".',
    "Deleting profile…",
    "Profile deleted.",
    'Profile "Renamed" deleted.',
  ]);
});

test("profiles: activate shows the native failure, then replaces the game's Mods", async (t) => {
  const home = { id: "11111111-1111-4111-8111-111111111111", name: "Home" };
  const trip = { id: "22222222-2222-4222-8222-222222222222", name: "Trip" };
  const mod = { name: "Lantern", version: "1.0", hash: "ab".repeat(32), file_name: "Lantern.dll" };
  const app = await startApp(t, {
    state: {
      active_profile_id: home.id,
      profiles: [
        { ...home, mods: [] },
        { ...trip, mods: [mod] },
      ],
      backend_url: "http://127.0.0.1:5000",
    },
    setup: (h) =>
      writeTree(path.join(h.appDir, "profiles", trip.id, "Mods"), { "Lantern.dll": "lantern" }),
  });
  const lines = () => screenLines(app);
  await openTab(app, "Profiles");
  assert.deepEqual(await cardTexts(app, "Home"), [
    "Home",
    "● Active",
    "0 mods",
    "Rename",
    "Delete",
  ]);
  assert.deepEqual(await cardTexts(app, "Trip"), ["Trip", "1 mod", "Activate", "Rename", "Delete"]);

  await (await cardButton(app, "Trip", "Activate")).click();
  await app.byText(`❌ ${NO_GAME}`);
  assert.equal(app.readState().active_profile_id, home.id);

  writeTree(app.home.gameDir, { "Mods/old.txt": "old" });
  await (await cardButton(app, "Trip", "Activate")).click();
  await app.waitFor(async () => (await cardTexts(app, "Trip")).includes("● Active"), {
    message: "Trip active",
  });
  assert.deepEqual(await cardTexts(app, "Home"), [
    "Home",
    "0 mods",
    "Activate",
    "Rename",
    "Delete",
  ]);
  assert.equal((await app.allByText(`❌ ${NO_GAME}`)).length, 0);
  assert.deepEqual(app.tree(path.join(app.home.gameDir, "Mods")), { "Lantern.dll": "lantern" });
  assert.equal(app.readState().active_profile_id, trip.id);
  assert.deepEqual(await lines(), [
    'Switching to profile "Trip"…',
    `❌ Switch profile failed: ${NO_GAME}`,
    'Switching to profile "Trip"…',
    'Active profile: "Trip".',
  ]);
});

test("profiles: a double click on Delete asks once and deletes once", async (t) => {
  const keep = { id: "44444444-4444-4444-8444-444444444444", name: "Keep", mods: [] };
  const gone = { id: "55555555-5555-4555-8555-555555555555", name: "Gone", mods: [] };
  const app = await startApp(t, {
    state: {
      active_profile_id: keep.id,
      profiles: [keep, gone],
      backend_url: "http://127.0.0.1:5000",
    },
  });
  await openTab(app, "Profiles");
  await app.queueDialogAnswer(true);
  await app.queueDialogAnswer(true);
  // Both clicks land before the first question is answered, as while a dialog is open.
  const button = await cardButton(app, "Gone", "Delete");
  await app.driver.executeScript("arguments[0].click(); arguments[0].click();", button);
  await app.waitFor(async () => (await app.allByText("Gone", { role: "region" })).length === 0, {
    message: "the card to go",
  });
  await sleep(300);
  assert.deepEqual(
    (await app.desktopLog()).map((entry) => entry.action),
    ["question"],
  );
  assert.deepEqual(await screenLines(app), [
    "Deleting profile…",
    "Profile deleted.",
    'Profile "Gone" deleted.',
  ]);
  assert.deepEqual(
    app.readState().profiles.map((p) => p.name),
    ["Keep"],
  );
});
