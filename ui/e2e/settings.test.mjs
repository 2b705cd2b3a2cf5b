// The Settings screen in the real window: the backend address, its save into "state.json" and
// the confirmation's 2,000 ms.
import assert from "node:assert/strict";
import fs from "node:fs";
import { test } from "node:test";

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
