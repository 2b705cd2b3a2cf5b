// Automation mode itself: the session drives the real window, whose stand-in desktop answers
// dialogs from the queue and logs what would have been opened.
import assert from "node:assert/strict";
import fs from "node:fs";
import { test } from "node:test";

import { startReleaseServer } from "../../tests/fixtures/release-server.mjs";
import { serverArgs, startApp } from "./harness.mjs";

test("a session drives the window and the stand-in desktop", async (t) => {
  const app = await startApp(t, { waitFor: "loaded" });
  assert.equal(await app.driver.getTitle(), "Tarnwick");
  assert.deepEqual(await app.desktopLog(), []);

  await app.queueDialogAnswer(true);
  assert.deepEqual(
    await app.invoke("plugin:dialog|ask", { message: "Sure?", title: "Ask", kind: "info" }),
    { ok: true },
  );
  // No answer queued: the question is answered no.
  assert.deepEqual(await app.invoke("plugin:dialog|ask", { message: "Again?", title: "Ask" }), {
    ok: false,
  });
  await app.invoke("plugin:opener|open_url", { url: "https://example.org/" });
  assert.deepEqual(await app.desktopLog(), [
    { action: "question", text: "Sure?", title: "Ask" },
    { action: "question", text: "Again?", title: "Ask" },
    { action: "open", target: "https://example.org/" },
  ]);
  assert.deepEqual(await app.invoke("bridge:unknown"), {
    err: "unknown driver request bridge:unknown",
  });
});

test("a bad option ends the program before its session begins", async (t) => {
  await assert.rejects(
    startApp(t, { args: ["--cacert", "/no/such/file"] }),
    /the program ended before its session began: tarnwick: --cacert "\/no\/such\/file" is not a readable file/,
  );
  // The driver replaced after the failed request serves the next session.
  const app = await startApp(t, { waitFor: "loaded" });
  assert.equal(await app.driver.getTitle(), "Tarnwick");
});

test("the window's native HTTP requests reach a loopback TLS server for the public hosts", async (t) => {
  const server = await startReleaseServer({ latest: "4.1.10" });
  t.after(() => server.close());
  const app = await startApp(t, {
    args: serverArgs(server),
    setup: (home) => fs.mkdirSync(home.gameDir, { recursive: true }),
    waitFor: "loaded",
  });
  // The HTTP plugin.
  const rid = await app.invoke("plugin:http|fetch", {
    clientConfig: {
      url: server.latestUrl,
      method: "GET",
      headers: [["Accept", "application/vnd.github+json"]],
    },
  });
  const sent = await app.invoke("plugin:http|fetch_send", { rid: rid.ok });
  assert.equal(sent.ok?.status, 200, JSON.stringify(sent));
  // A download, redirected from one host to another.
  assert.deepEqual(
    await app.invoke("download_and_install_smapi", { url: server.installerUrl("4.1.10") }),
    { ok: null },
  );
  const detected = await app.invoke("detect_smapi");
  assert.equal(detected.ok?.installed, true);
  assert.equal(detected.ok?.version, "4.1.10");
});
