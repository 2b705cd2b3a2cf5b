// End-to-end harness: the real program (build/default/tarnwick) in automation mode, driven by
// WebKitWebDriver through selenium-webdriver, in a private Xvfb.
//
// One Xvfb and one WebKitWebDriver serve the whole run (started on first use, ended when the
// process exits); every test gets a fresh session and a temporary home of its own. Tests run
// one after another: `scripts/test` runs `node --test e2e/run.mjs` (every `*.test.mjs` here, in
// one process); a single file runs with `node --test e2e/<name>.test.mjs` from ui/. Another
// build's program: TARNWICK_E2E_PROGRAM=/path/to/tarnwick.
//
//   import { test } from "node:test";
//   import { startApp } from "./harness.mjs";
//   test("…", async (t) => {
//     const app = await startApp(t, { state: { … } });   // ended with the test
//     await (await app.byText("Profiles", { role: "button" })).click();
//     assert.deepEqual(await app.consoleMessages(), ["Loading profiles…", …]);
//   });
//
// startApp(t, options) starts the program and answers an App once the page has loaded. Options:
//   args          more program arguments after "--automation" (e.g. "--connect-to", rule,
//                 "--cacert", file: the fixtures' servers in tests/fixtures/ say which)
//   state         an object written as the program folder's "state.json" before the start
//   setup(home)   prepares the home before the start (files, a game folder, …)
//   waitFor       "frame" (default: the header's tabs shown), "loaded" (the document only)
// App:
//   driver                      the selenium WebDriver of the session
//   home                        { root, config, data, appDir, stateFile, gameDir } (paths)
//   byText(text, { role, exact, timeout })     the one visible element with that accessible
//                               name ("button", "heading", "link", "textbox", "checkbox",
//                               "tab", "region", or any CSS selector as role); waits for it
//   allByText(text, options)    every such element now (no waiting)
//   title(text)                 the visible element whose tooltip (title) is `text`
//   waitFor(check, { timeout, message })   polls `check` until it gives a true value
//   openConsole() / consoleLines() / consoleMessages()   the console's rows as shown, and
//                               their messages without the "[HH:MM:SS] " stamp (opens it)
//   readState()                 "state.json" parsed, or null when it does not exist
//   tree(path)                  the folder as { relative path: content | "<dir>" }
//   invoke(cmd, args)           window.tarnwick.invoke in the page: { ok } or { err }
//   queueDialogAnswer(answer)   answers the next dialog (true/false, a path, paths, null)
//   desktopLog()                what the stand-in desktop was asked to do, in order
//   script(body, ...args)       runs an async function body in the page and answers its value
// writeTree(root, tree) writes such a tree (for setup).
// serverArgs(server) gives the program arguments that reach a fixture server of
// tests/fixtures/ ({ connectTo: [rules], caFile }).
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { By, WebDriver } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "../..");
export const programPath =
  process.env.TARNWICK_E2E_PROGRAM ?? path.join(repoRoot, "build/default/tarnwick");

const SESSION_TIMEOUT_MS = 60_000;
// Generous: a loaded machine can take seconds for what is quick otherwise; only failures wait.
const FIND_TIMEOUT_MS = 10_000;
const SCREEN = "1280x1024x24";

// ---- the run's shared Xvfb and WebKitWebDriver ----

const children = new Set();
function endChildren() {
  for (const child of children) child.kill("SIGTERM");
}
process.on("exit", endChildren);
// A run that is stopped leaves no Xvfb or driver behind either.
for (const signal of ["SIGINT", "SIGTERM"]) {
  process.once(signal, () => {
    endChildren();
    process.exit(128 + (signal === "SIGINT" ? 2 : 15));
  });
}

function startChild(command, args, options = {}) {
  const child = spawn(command, args, { stdio: ["ignore", "ignore", "pipe"], ...options });
  children.add(child);
  child.stderrText = "";
  child.stderr?.on("data", (chunk) => (child.stderrText += chunk));
  // The run's helpers never keep the process alive; they are ended when it exits.
  child.unref();
  for (const stream of child.stdio) stream?.unref?.();
  child.exited = new Promise((resolve) =>
    child.on("exit", (code, signal) => {
      children.delete(child);
      resolve(code ?? signal);
    }),
  );
  return child;
}

function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

async function startXvfb() {
  // -displayfd: Xvfb picks a free display and writes its number to our pipe (fd 3).
  // -noreset: without it the server resets whenever its last client leaves, and a program
  // that connects during the reset fails with "cannot open the display".
  const child = startChild(
    "Xvfb",
    ["-displayfd", "3", "-noreset", "-screen", "0", SCREEN, "-nolisten", "tcp"],
    {
      stdio: ["ignore", "ignore", "pipe", "pipe"],
    },
  );
  const number = await withTimeout(
    new Promise((resolve, reject) => {
      let text = "";
      child.stdio[3].on("data", (chunk) => {
        text += chunk;
        if (text.includes("\n")) resolve(text.trim());
      });
      child.exited.then(() => reject(new Error(`Xvfb ended: ${child.stderrText}`)));
    }),
    10_000,
    "Xvfb",
  );
  child.stdio[3].destroy();
  return { child, display: `:${number}` };
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForPort(port, child, ms) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver ended: ${child.stderrText}`);
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, "127.0.0.1", () => resolve(socket.end() && true));
      socket.on("error", () => resolve(false));
    });
    if (open) return;
    await sleep(20);
  }
  throw new Error(`WebKitWebDriver did not listen on ${port}`);
}

async function startDriver(display) {
  for (let attempt = 0; ; attempt++) {
    const port = await freePort();
    const child = startChild("WebKitWebDriver", [`--port=${port}`], {
      env: { ...process.env, DISPLAY: display },
    });
    try {
      await waitForPort(port, child, 10_000);
      return { child, url: `http://127.0.0.1:${port}` };
    } catch (error) {
      child.kill("SIGKILL");
      if (attempt === 2) throw error;
    }
  }
}

let environment = null;

// The shared Xvfb and driver; a driver that failed a session is replaced.
async function shared() {
  environment ??= (async () => {
    const xvfb = await startXvfb();
    return { xvfb, driver: await startDriver(xvfb.display) };
  })();
  return environment;
}

async function replaceDriver() {
  const env = await shared();
  env.driver.child.kill("SIGKILL");
  await env.driver.child.exited;
  env.driver = await startDriver(env.xvfb.display);
}

// ---- homes and trees ----

function makeHome() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "tarnwick-e2e-"));
  const config = path.join(root, "config");
  const data = path.join(root, "data");
  const appDir = path.join(config, "Fernhollow");
  for (const dir of [config, data]) fs.mkdirSync(dir, { recursive: true });
  return {
    root,
    config,
    data,
    appDir,
    stateFile: path.join(appDir, "state.json"),
    gameDir: path.join(data, "Steam", "steamapps", "common", "Stardew Valley"),
  };
}

// The folder as { "a": "<dir>", "a/b.txt": "content" }, paths with "/".
export function readTree(root) {
  const tree = {};
  const walk = (dir, prefix) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const name = prefix + entry.name;
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) {
        tree[name] = "<dir>";
        walk(full, name + "/");
      } else if (entry.isSymbolicLink()) {
        tree[name] = "-> " + fs.readlinkSync(full);
      } else {
        tree[name] = fs.readFileSync(full, "utf8");
      }
    }
  };
  walk(root, "");
  return Object.fromEntries(Object.entries(tree).sort(([a], [b]) => (a < b ? -1 : 1)));
}

export function writeTree(root, tree) {
  for (const [name, content] of Object.entries(tree)) {
    const full = path.join(root, name);
    if (content === "<dir>") {
      fs.mkdirSync(full, { recursive: true });
    } else {
      fs.mkdirSync(path.dirname(full), { recursive: true });
      fs.writeFileSync(full, content);
    }
  }
}

// ---- sessions ----

export function serverArgs({ connectTo = [], caFile }) {
  return [
    ...connectTo.flatMap((rule) => ["--connect-to", rule]),
    ...(caFile ? ["--cacert", caFile] : []),
  ];
}

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// The driver starts this script with the session's arguments: it gives the program the
// test's home (the driver's own environment is the run's) and keeps its stderr and pid.
function writeLauncher(home, display) {
  const quote = (text) => `'${text.replaceAll("'", `'\\''`)}'`;
  const launcher = path.join(home.root, "launch.sh");
  const vars = { HOME: home.root, XDG_CONFIG_HOME: home.config, XDG_DATA_HOME: home.data };
  fs.writeFileSync(
    launcher,
    [
      "#!/bin/sh",
      ...Object.entries({ ...vars, DISPLAY: display }).map(([k, v]) => `export ${k}=${quote(v)}`),
      // Written whole before it is seen: the watcher must not read a half-written file.
      `echo $$ > ${quote(path.join(home.root, "program.pid.new"))}`,
      `mv ${quote(path.join(home.root, "program.pid.new"))} ${quote(path.join(home.root, "program.pid"))}`,
      `exec ${quote(programPath)} "$@" 2>>${quote(path.join(home.root, "program.err"))}`,
      "",
    ].join("\n"),
    { mode: 0o755 },
  );
  return launcher;
}

function programRunning(home) {
  let pid;
  try {
    pid = Number(fs.readFileSync(path.join(home.root, "program.pid"), "utf8"));
  } catch {
    return true; // not started yet
  }
  if (!(pid > 0)) return true;
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return !/^\d+ \(.*\) Z/.test(stat);
  } catch {
    return false;
  }
}

function programErrors(home) {
  try {
    return fs.readFileSync(path.join(home.root, "program.err"), "utf8");
  } catch {
    return "";
  }
}

// A session request hangs when the program ends or never starts automation: it is raced
// against the program's end and a time-out, after which the driver is replaced.
async function createSession(home, args) {
  const env = await shared();
  const capabilities = new Map([
    [
      "webkitgtk:browserOptions",
      { binary: writeLauncher(home, env.xvfb.display), args: ["--automation", ...args] },
    ],
  ]);
  const executor = new Executor(new HttpClient(env.driver.url));
  const session = WebDriver.createSession(executor, capabilities);
  let watching = true;
  const ended = (async () => {
    while (watching) {
      if (!programRunning(home)) {
        throw new Error(`the program ended before its session began: ${programErrors(home)}`);
      }
      await sleep(50);
    }
  })();
  // Once given up on, the request's late failure is of no interest.
  const started = session.getSession();
  started.catch(() => {});
  try {
    await withTimeout(Promise.race([started, ended]), SESSION_TIMEOUT_MS, "session");
    return session;
  } catch (error) {
    await replaceDriver();
    throw error;
  } finally {
    watching = false;
    ended.catch(() => {});
  }
}

// The element's accessible name, as the page computes it: its aria-label, else its text
// without the parts hidden from assistive technology, white space collapsed.
const NAME_AND_ROLE = `
  const ROLES = {
    button: "button, [role=button], input[type=button], input[type=submit]",
    heading: "h1, h2, h3, h4, h5, h6, [role=heading]",
    link: "a[href], [role=link]",
    textbox: "input:not([type]), input[type=text], input[type=url], input[type=search], textarea, [role=textbox]",
    checkbox: "input[type=checkbox], [role=checkbox]",
    tab: "[role=tab]",
    region: "section[aria-label], [role=region]",
  };
  function nameOf(el) {
    const label = el.getAttribute("aria-label");
    if (label) return label.trim();
    if (el.labels && el.labels.length) return nameOf(el.labels[0]);
    const parts = [];
    const walk = (node) => {
      for (const child of node.childNodes) {
        if (child.nodeType === Node.TEXT_NODE) parts.push(child.textContent);
        else if (child.nodeType === Node.ELEMENT_NODE && child.getAttribute("aria-hidden") !== "true") walk(child);
      }
    };
    walk(el);
    return parts.join("").replace(/\\s+/g, " ").trim();
  }
  function visible(el) {
    const style = getComputedStyle(el);
    return el.getClientRects().length > 0 && style.visibility !== "hidden";
  }
`;

class App {
  constructor(driver, home) {
    this.driver = driver;
    this.home = home;
  }

  // Runs `body` (the body of an async function taking `args`) in the page; answers its value.
  async script(body, ...args) {
    return this.driver
      .executeAsyncScript(
        `const done = arguments[arguments.length - 1];
       const args = Array.prototype.slice.call(arguments, 0, -1);
       (async (...args) => { ${body} })(...args).then(
         (value) => done({ value }), (error) => done({ error: String(error && error.stack || error) }));`,
        ...args,
      )
      .then((answer) => {
        if (answer && "error" in answer) throw new Error(`page script failed: ${answer.error}`);
        return answer?.value;
      });
  }

  async invoke(cmd, args = {}) {
    return this.driver.executeAsyncScript(
      `const done = arguments[2];
       window.tarnwick.invoke(arguments[0], arguments[1]).then(
         (ok) => done({ ok: ok === undefined ? null : ok }), (err) => done({ err }));`,
      cmd,
      args,
    );
  }

  async queueDialogAnswer(answer) {
    const result = await this.invoke("bridge:queue_dialog_answer", { answer });
    if ("err" in result) throw new Error(`queue_dialog_answer: ${result.err}`);
  }

  async desktopLog() {
    const result = await this.invoke("bridge:desktop_log");
    if ("err" in result) throw new Error(`desktop_log: ${result.err}`);
    return result.ok;
  }

  async waitFor(check, { timeout = FIND_TIMEOUT_MS, message = "condition" } = {}) {
    const deadline = Date.now() + timeout;
    let last;
    for (;;) {
      try {
        last = await check();
        if (last) return last;
      } catch (error) {
        last = error;
      }
      if (Date.now() > deadline) {
        throw new Error(`timed out after ${timeout} ms waiting for ${message} (last: ${last})`);
      }
      await sleep(25);
    }
  }

  async allByText(text, { role = "*", exact = true } = {}) {
    return this.driver.executeScript(
      `${NAME_AND_ROLE}
       const [text, role, exact] = arguments;
       const selector = ROLES[role] || role;
       return [...document.querySelectorAll(selector)].filter((el) => {
         if (!visible(el)) return false;
         const name = nameOf(el);
         return exact ? name === text : name.includes(text);
       }).filter((el, _, all) => role !== "*" || !all.some((other) => other !== el && el.contains(other)));`,
      text,
      role,
      exact,
    );
  }

  async byText(text, { role = "*", exact = true, timeout = FIND_TIMEOUT_MS } = {}) {
    return this.waitFor(
      async () => {
        const found = await this.allByText(text, { role, exact });
        if (found.length > 1) throw new Error(`${found.length} elements named "${text}"`);
        return found[0];
      },
      { timeout, message: `${role === "*" ? "an element" : `a ${role}`} named "${text}"` },
    );
  }

  async title(text, { timeout = FIND_TIMEOUT_MS } = {}) {
    return this.waitFor(
      async () => {
        const found = await this.driver.findElements(By.css(`[title="${CSS.escape(text)}"]`));
        for (const el of found) if (await el.isDisplayed()) return el;
        return undefined;
      },
      { timeout, message: `an element with the tooltip "${text}"` },
    );
  }

  async consoleOpen() {
    return (await this.allByText("CONSOLE", { role: "region" })).length > 0;
  }

  async openConsole() {
    if (await this.consoleOpen()) return;
    await (await this.byText("► CONSOLE", { role: "button" })).click();
    await this.byText("CONSOLE", { role: "region" });
  }

  // The rows of the console's line area as shown (none while it says "No output yet.").
  async consoleLines() {
    await this.openConsole();
    return this.driver.executeScript(`
      const area = document.querySelector('section[aria-label="CONSOLE"]').lastElementChild;
      const rows = [...area.children].map((row) => row.textContent);
      return rows.length === 1 && rows[0] === "No output yet." ? [] : rows;`);
  }

  async consoleMessages() {
    return (await this.consoleLines()).map((line) => line.replace(/^\[\d\d:\d\d:\d\d\] /, ""));
  }

  readState() {
    try {
      return JSON.parse(fs.readFileSync(this.home.stateFile, "utf8"));
    } catch (error) {
      if (error.code === "ENOENT") return null;
      throw error;
    }
  }

  tree(root) {
    return readTree(root);
  }
}

const CSS = { escape: (text) => text.replaceAll('"', '\\"') };

// Starts the program in a fresh session with its own home; both end with the test.
export async function startApp(t, { args = [], state, setup, waitFor = "frame" } = {}) {
  const home = makeHome();
  let driver;
  t.after(async () => {
    // Deleting the session closes the view, and the program ends; then its home goes.
    if (driver) await withTimeout(driver.quit(), 10_000, "end of session").catch(() => {});
    const deadline = Date.now() + 5_000;
    while (programRunning(home) && Date.now() < deadline) await sleep(25);
    fs.rmSync(home.root, { recursive: true, force: true, maxRetries: 5 });
  });
  if (state !== undefined) writeTree(home.appDir, { "state.json": JSON.stringify(state) });
  if (setup) await setup(home);
  const started = Date.now();
  driver = await createSession(home, args);
  const app = new App(driver, home);
  app.sessionMs = Date.now() - started;
  if (waitFor === "frame") await app.byText("Mod Browser", { role: "button", timeout: 15_000 });
  t.diagnostic(`session ${app.sessionMs} ms, page ${Date.now() - started - app.sessionMs} ms`);
  return app;
}
