// The window keeps to the embedded page: no navigation, frame or new window reaches another
// document, a web link the user follows opens in the desktop's browser (the stand-in logs it),
// and only the page's own bridge script reaches the native side.
import assert from "node:assert/strict";
import http from "node:http";
import { test } from "node:test";

import { sleep, startApp } from "./harness.mjs";

// A loopback web server that records every request it gets.
async function startWebServer() {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    res.writeHead(200, { "Content-Type": "text/html" });
    res.end("<!doctype html><title>Outside</title><p>outside</p>");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: (path) => `http://127.0.0.1:${server.address().port}${path}`,
    requests,
    // WebKit may open a connection ahead of a navigation that is then refused; no request
    // comes over it, and it is not waited for.
    close: () => new Promise((resolve) => server.close(resolve).closeAllConnections()),
  };
}

test("the view stays on the embedded page and web links go to the desktop's browser", async (t) => {
  const web = await startWebServer();
  t.after(() => web.close());
  const app = await startApp(t, { waitFor: "loaded" });
  const page = await app.driver.getCurrentUrl();
  assert.match(page, /^tarnwick:\/\/localhost\//);
  const handles = await app.driver.getAllWindowHandles();

  // A script's navigation, a frame with a remote document and a new window: refused.
  await app.script(`location.href = args[0];`, web.url("/navigated"));
  await app.script(
    `const frame = document.createElement("iframe");
     frame.src = args[0];
     document.body.appendChild(frame);`,
    web.url("/framed"),
  );
  await app.script(`window.open(args[0]);`, web.url("/opened"));
  await sleep(1000);
  assert.equal(await app.driver.getCurrentUrl(), page);
  assert.deepEqual(await app.driver.getAllWindowHandles(), handles);
  assert.deepEqual(await app.invoke("get_stardew_mods_dir"), { ok: null });

  // A link the user clicks opens in the desktop's browser, not in the view.
  await app.script(
    `const link = document.createElement("a");
     link.href = args[0];
     link.textContent = "Outside link";
     link.style.cssText = "position:fixed;top:0;left:0;z-index:99999;background:#fff;padding:8px";
     document.body.appendChild(link);`,
    web.url("/clicked"),
  );
  await (await app.byText("Outside link", { role: "link" })).click();
  await app.waitFor(async () => (await app.desktopLog()).length > 0, {
    message: "the link reaches the desktop",
  });
  assert.deepEqual(await app.desktopLog(), [{ action: "open", target: web.url("/clicked") }]);
  assert.equal(await app.driver.getCurrentUrl(), page);
  assert.deepEqual(web.requests, []);
});

test("only the page's bridge script reaches the native side", async (t) => {
  const app = await startApp(t, { waitFor: "loaded" });
  // A frame's document gets no bridge, and a message posted past the bridge script is dropped.
  const seen = await app.script(
    `const frame = document.createElement("iframe");
     document.body.appendChild(frame);
     const inFrame = frame.contentWindow;
     const message = (name) =>
       JSON.stringify({ id: 1, cmd: "create_profile", args: { name } });
     inFrame.webkit.messageHandlers.tarnwick.postMessage(message("From a frame"));
     window.webkit.messageHandlers.tarnwick.postMessage(message("Past the script"));
     return { frameBridge: typeof inFrame.tarnwick, pageBridge: typeof window.tarnwick };`,
  );
  assert.deepEqual(seen, { frameBridge: "undefined", pageBridge: "object" });
  // The bridge's own calls are answered in order after those messages.
  assert.deepEqual(await app.invoke("load_profiles"), {
    ok: { active_profile_id: null, profiles: [], backend_url: "http://127.0.0.1:5000" },
  });
  assert.equal(app.readState(), null);
});

test("a call the native side cannot read is answered with the reason", async (t) => {
  const app = await startApp(t, { waitFor: "loaded" });
  // A lone surrogate is written out by the page's JSON but is no JSON text of the native side.
  const answer = await app.script(
    `const call = window.tarnwick.invoke("create_profile", { name: String.fromCharCode(0xd800) });
     const late = new Promise((resolve) => setTimeout(() => resolve("no answer"), 5000));
     return Promise.race([call.then((ok) => ({ ok }), (err) => ({ err })), late]);`,
  );
  assert.deepEqual(answer, { err: "request is not valid JSON" });
  assert.deepEqual(await app.invoke("load_profiles"), {
    ok: { active_profile_id: null, profiles: [], backend_url: "http://127.0.0.1:5000" },
  });
  assert.equal(app.readState(), null);
});
