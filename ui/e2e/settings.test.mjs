// The Settings screen in the real window: the backend address, its save into "state.json" and
// the confirmation's 2,000 ms.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import { By } from "selenium-webdriver";

import { startRepoServer } from "../../tests/fixtures/repo-server.mjs";
import { sleep, startApp } from "./harness.mjs";

async function openSettings(t, options) {
  const app = await startApp(t, options);
  await (await app.byText("Settings", { role: "nav button", exact: false })).click();
  await app.byText("🔧 Settings", { role: "heading" });
  return app;
}

// Notes in the page when "✅ Saved!" appears and disappears (page time, in ms).
async function watchSaved(app) {
  await app.script(`
    const times = (window.__savedTimes = []);
    let shown = false;
    new MutationObserver(() => {
      const now = [...document.querySelectorAll(".sdv-success")].some((e) => e.textContent === "✅ Saved!");
      if (now !== shown) times.push(performance.now());
      shown = now;
    }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
  return () => app.script("return window.__savedTimes;");
}

test("the address is saved trimmed, the field keeps its blanks, the confirmation shows 2,000 ms", async (t) => {
  const app = await openSettings(t);
  const field = await app.byText("Backend URL", { role: "textbox" });
  assert.equal(await field.getAttribute("value"), "http://127.0.0.1:5000");
  assert.equal(await field.getAttribute("placeholder"), "http://127.0.0.1:5000");
  assert.equal(await field.getAttribute("type"), "url");
  await app.byText(
    "The URL of your self-hosted Brackenvault server. This is where mods are uploaded and downloaded.",
  );
  const save = await app.byText("Save Settings", { role: "button" });

  await field.clear();
  await field.sendKeys("   ");
  assert.equal(await save.isEnabled(), false);
  await field.sendKeys("http://127.0.0.1:5999/  ");
  assert.equal(await save.isEnabled(), true);

  const times = await watchSaved(app);
  await save.click();
  await app.byText("✅ Saved!");
  assert.equal(app.readState().backend_url, "http://127.0.0.1:5999/");
  assert.equal(await field.getProperty("value"), "   http://127.0.0.1:5999/  ");
  // A second save within the 2,000 ms does not lengthen the showing.
  await sleep(800);
  await save.click();
  await app.waitFor(async () => (await times()).length === 2, {
    timeout: 4000,
    message: "the confirmation to go",
  });
  const [shown, hidden] = await times();
  // Measured from the rendering, which follows the timer's start by a few frames: well over
  // 1,500 ms, and short of the 2,800 ms that a timer restarted by the second save would give.
  assert.ok(hidden - shown > 1500 && hidden - shown < 2700, `shown for ${hidden - shown} ms`);
  assert.deepEqual((await app.consoleMessages()).slice(-2), [
    "Backend URL updated to http://127.0.0.1:5999/.",
    "Backend URL updated to http://127.0.0.1:5999/.",
  ]);
});

test("a failed save shows nothing and the field keeps its text", async (t) => {
  // An unreadable "state.json" makes every save fail and stays as it was.
  const app = await openSettings(t, {
    setup: (home) => {
      fs.mkdirSync(home.appDir, { recursive: true });
      fs.writeFileSync(home.stateFile, "not json");
    },
  });
  const field = await app.byText("Backend URL", { role: "textbox" });
  await field.clear();
  await field.sendKeys("http://127.0.0.1:6000");
  await (await app.byText("Save Settings", { role: "button" })).click();
  await app.waitFor(
    async () =>
      (await app.consoleMessages()).includes("Backend URL updated to http://127.0.0.1:6000."),
    { message: "the save's line" },
  );
  await sleep(300);
  assert.deepEqual(await app.allByText("✅ Saved!"), []);
  assert.equal(await (await app.byText("Save Settings", { role: "button" })).isEnabled(), true);
  assert.equal(await field.getProperty("value"), "http://127.0.0.1:6000");
  assert.equal(
    (await app.consoleMessages()).at(-1),
    "Backend URL updated to http://127.0.0.1:6000.",
  );
  assert.equal(fs.readFileSync(app.home.stateFile, "utf8"), "not json");
});

test("a save is not held behind a stalled download, and keeps the mods of one that ends after it", async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tarnwick-repo-"));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const server = await startRepoServer({ dir, chunkSize: 16 * 1024 });
  t.after(() => server.close());
  const mod = (name, seed) => ({
    name,
    version: "1",
    fileName: `${name}.dll`,
    data: Buffer.alloc(200 * 1024, seed),
  });
  const [stuck, slow] = server.addMods([mod("Stuck", 1), mod("Slow", 2)]).map((r) => r.entry);
  const profile = { id: "11111111-1111-4111-8111-111111111111", name: "Main", mods: [] };
  const app = await startApp(t, {
    state: { active_profile_id: profile.id, profiles: [profile], backend_url: `${server.url}/` },
  });
  const install = async (name) =>
    (
      await app.driver.findElement(
        By.xpath(
          `//div[contains(@class,'sdv-mod-card')][.//div[normalize-space()='${name}']]//button[normalize-space()='⬇ Install']`,
        ),
      )
    ).click();
  await app.byText("Slow");

  server.set({ stallAfterBytes: 1 });
  await install("Stuck");
  // Its first piece has arrived, so the server holds its request.
  await app.waitFor(
    () => app.script("return /Downloading… \\d+%/.test(document.body.innerText);"),
    { message: "the stalled download's first percentage" },
  );
  server.set({ stallAfterBytes: null, chunkDelayMs: 150 });
  await install("Slow");

  await (await app.byText("Settings", { role: "nav button", exact: false })).click();
  const field = await app.byText("Backend URL", { role: "textbox" });
  await field.clear();
  await field.sendKeys("http://127.0.0.1:5999/");
  await (await app.byText("Save Settings", { role: "button" })).click();
  await app.byText("✅ Saved!");
  const atSaved = app.readState();
  assert.equal(atSaved.backend_url, "http://127.0.0.1:5999/");

  // The slow download ends after the save: "state.json" and the page's copy keep both.
  await app.waitFor(async () => (await app.consoleMessages()).includes("✅ Slow v1 installed."), {
    timeout: 20_000,
    message: "the slow download to end",
  });
  const after = app.readState();
  assert.equal(after.backend_url, "http://127.0.0.1:5999/");
  assert.deepEqual(
    after.profiles[0].mods.map((m) => m.hash),
    [slow.hash],
  );
  await (await app.byText("Profiles", { role: "nav button", exact: false })).click();
  await app.byText("1 mod", { exact: false });
  await (await app.byText("Settings", { role: "nav button", exact: false })).click();
  assert.equal(
    await (await app.byText("Backend URL", { role: "textbox" })).getProperty("value"),
    "http://127.0.0.1:5999/",
  );
  assert.ok(!after.profiles[0].mods.some((m) => m.hash === stuck.hash));

  // A restart right after "✅ Saved!" starts from what the save wrote (the driver serves one
  // session at a time, so this one ends first).
  await app.driver.quit();
  await sleep(500);
  const restarted = await openSettings(t, { state: atSaved });
  assert.equal(
    await (await restarted.byText("Backend URL", { role: "textbox" })).getProperty("value"),
    "http://127.0.0.1:5999/",
  );
});
