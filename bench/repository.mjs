// The page at scale, in the real window, each figure beside a reference measured in the same run:
//  1. a list of 100,000 mods: Refresh to the first cards drawn (reference: the same fetch and
//     the same cards' markup as plain HTML in the same page), the longest frame gap meanwhile,
//     a tick drawn (reference: a plain check box), scrolling (reference: the idle frame rate;
//     with the web process's CPU time a frame by thread: script and layout, painting, compositing),
//     the web process's memory;
//  2. the console at 10,000 lines: a new line drawn (reference: a row appended to a plain list
//     of 10,000 rows) and whether the active screen changed;
//  3. Install Selected of 20 mods of 10 MB over a 50 x 300 state: the longest frame gap and
//     the whole run (reference: the same 20 downloads sent at once through tarnwick-bridge);
//  4. 20 small installs over a 1,000 x 100 state: the longest frame gap (and the bridge);
//  5. an import of 300 small mods (reference: the same 300 downloads sent one after another
//     through tarnwick-bridge).
// Run by hand after `scripts/build default`: node bench/repository.mjs [--rounds N] [--only 1,3]
// The machine's load is printed first: other work on it slows the window more than the driver.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

// A fresh clone has neither the page's packages nor the build: the first comes from
// scripts/setup, the second must be built.
if (!fs.existsSync(path.join(root, "ui/node_modules/.package-lock.json"))) {
  console.log("bench: the page's packages are missing; running scripts/setup");
  execFileSync(path.join(root, "scripts/setup"), { stdio: "inherit" });
}
for (const program of [
  "build/default/tarnwick",
  "build/default/tarnwick-bridge",
]) {
  if (!fs.existsSync(path.join(root, program))) {
    console.error(
      `bench: ${program} is missing; run scripts/build default first`,
    );
    process.exit(1);
  }
}

const { Bridge } = await import("../tests/fixtures/bridge.mjs");
const { startRepoServer } = await import("../tests/fixtures/repo-server.mjs");
const { noise } = await import("../tests/fixtures/zip.mjs");
const { startApp } = await import("../ui/e2e/harness.mjs");

const LIST_SIZE = 100_000;
const CONSOLE_LINES = 10_000;
const BIG = { count: 20, bytes: 10 * 1024 * 1024 };
const SMALL = { count: 20, bytes: 64 * 1024 };
const IMPORT = { count: 300, bytes: 2 * 1024 };
const PROFILE = "11111111-1111-4111-8111-111111111111";

const argValue = (name) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : undefined;
};
const rounds = Number(argValue("--rounds")) || 2;
const only = argValue("--only")?.split(",").map(Number);
const wanted = (n) => !only || only.includes(n);

// What the harness asks of a test context: cleanups, run here when a round ends.
function context() {
  const afters = [];
  return {
    after: (fn) => afters.push(fn),
    diagnostic: () => {},
    end: async () => {
      for (const fn of afters.reverse()) await fn();
    },
  };
}

// Runs a page script; a failure in the page comes back with its message (the engine's stack
// text holds none).
async function pageScript(app, body, ...args) {
  // A measure runs as long as the work it measures takes.
  await app.driver.manage().setTimeouts({ script: 900_000 });
  const answer = await app.script(
    `try { return { value: await (async () => { ${body} })() }; } catch (e) { return { failed: String(e) }; }`,
    ...args,
  );
  if ("failed" in answer)
    throw new Error(`page script failed: ${answer.failed}`);
  return answer.value;
}

async function withApp(options, body) {
  const t = context();
  try {
    return await body(await startApp(t, options));
  } finally {
    await t.end();
  }
}

function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

const best = (values) => Math.min(...values);
const worst = (values) => Math.max(...values);
const ms = (value) => `${value.toFixed(0)} ms`;
const ratio = (a, b) => (a / b).toFixed(2);

// A state of `profiles` profiles of `mods` mods each (none of them on the server), the first
// one active and the target of the installs.
function bigState(server, profiles, mods) {
  return {
    active_profile_id: PROFILE,
    profiles: Array.from({ length: profiles }, (_, p) => ({
      id:
        p === 0
          ? PROFILE
          : `22222222-2222-4222-8222-${String(p).padStart(12, "0")}`,
      name: p === 0 ? "Bench" : `Profile ${p}`,
      mods: Array.from({ length: mods }, (_, m) => ({
        name: `Listed Mod ${p}.${m}`,
        version: "1.0.0",
        hash: `${String(p).padStart(8, "0")}${String(m).padStart(56, "0")}`,
        file_name: `Listed${p}_${m}.dll`,
      })),
    })),
    backend_url: server.url,
  };
}

// Every WebKitWebProcess below the program.
function webProcessIds(app) {
  const pid = Number(
    fs.readFileSync(path.join(app.home.root, "program.pid"), "utf8"),
  );
  const parents = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const [, comm, rest] = stat.match(/^\d+ \((.*)\) (.*)$/s);
      parents.set(Number(entry), { comm, ppid: Number(rest.split(" ")[1]) });
    } catch {
      // Gone meanwhile.
    }
  }
  const below = (p) => {
    for (let q = p; q > 1; q = parents.get(q)?.ppid ?? 0)
      if (q === pid) return true;
    return false;
  };
  return [...parents]
    .filter(([p, { comm }]) => comm.startsWith("WebKitWebProces") && below(p))
    .map(([p]) => p);
}

// The web process's resident memory, in MB.
function webProcessMb(app) {
  let kb = 0;
  for (const p of webProcessIds(app)) {
    const status = fs.readFileSync(`/proc/${p}/status`, "utf8");
    kb += Number(status.match(/VmRSS:\s+(\d+)/)?.[1] ?? 0);
  }
  return kb / 1024;
}

// Page-side helpers shared by the scripts below.
const PAGE_HELPERS = `
  const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
  // The moment the next frame has been drawn: just after its rendering steps.
  const drawn = () => new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(performance.now()))));
  const button = (text) => [...document.querySelectorAll("button")].find((b) => b.textContent.startsWith(text));
  // Watches animation frames until stopped; answers the longest gap between two.
  function watchFrames() {
    let last = performance.now(), gap = 0, on = true;
    (async () => { while (on) { const now = await frame(); gap = Math.max(gap, now - last); last = now; } })();
    return () => { on = false; return gap; };
  }
`;

// ---- 1. the list ----

const MEASURE_LIST = `${PAGE_HELPERS}
  const [count, url] = args;
  const main = document.querySelector("main");
  while (!button("↻ Refresh")) await frame();
  await drawn();
  const refresh = button("↻ Refresh");
  // The server now lists the same mods under new names: the first card under a new name is
  // the first card of the refreshed list.
  const fresh = () => [...document.querySelectorAll(".sdv-mod-card .font-bold")].some((n) => n.textContent.startsWith("Fresh Mod"));
  const stop = watchFrames();
  let inDom = 0;
  const seen = new MutationObserver(() => { if (!inDom && fresh()) inDom = performance.now() - start; });
  seen.observe(main, { subtree: true, childList: true, characterData: true });
  const start = performance.now();
  refresh.click();
  while (!fresh()) await frame();
  const firstCards = (await drawn()) - start;
  seen.disconnect();
  while (refresh.textContent !== "↻ Refresh") await frame();
  const whole = (await drawn()) - start;
  const gap = stop();
  const drawnCards = document.querySelectorAll(".sdv-mod-card").length;

  // Reference: the same list fetched and parsed, and the drawn cards' markup as plain HTML.
  const markup = [...document.querySelectorAll(".sdv-mod-card")].map((c) => c.outerHTML).join("");
  const plainStop = watchFrames();
  const plainStart = performance.now();
  const list = await (await fetch(url)).json();
  const copy = document.createElement("div");
  copy.innerHTML = markup;
  main.prepend(copy);
  const plainFirst = (await drawn()) - plainStart;
  const plainGap = plainStop();
  const plainBox = copy.querySelector("input[type=checkbox]");
  if (!plainBox) throw new Error("no card was drawn: " + document.querySelectorAll(".sdv-mod-card").length);
  const plainTickStart = performance.now();
  plainBox.click();
  const plainTick = (await drawn()) - plainTickStart;
  copy.remove();
  if (list.length !== count) throw new Error("the plain fetch listed " + list.length);

  // A tick far down the list, then one at the top: both count for Install Selected.
  const inView = () => [...document.querySelectorAll(".sdv-mod-card input[type=checkbox]")]
    .find((b) => { const r = b.getBoundingClientRect(); return !b.checked && r.top > main.getBoundingClientRect().top && r.bottom < innerHeight; });
  const tick = async () => {
    let box;
    for (let i = 0; i < 600 && !(box = inView()); i++) await drawn();
    if (!box) throw new Error("no card in view to tick");
    const s = performance.now();
    box.click();
    return (await drawn()) - s;
  };
  main.scrollTop = main.scrollHeight * 0.7;
  await drawn(); await drawn();
  const tickDown = await tick();
  main.scrollTop = 0;
  await drawn(); await drawn();
  const tickTop = await tick();
  const selected = button("⬇ Install Selected")?.textContent;

  main.scrollTop = main.scrollHeight;
  await drawn(); await drawn();
  const lastCard = [...document.querySelectorAll(".sdv-mod-card .font-bold")].at(-1)?.textContent;
  main.scrollTop = 0;
  await drawn(); await drawn();
  return { firstCards, inDom, plainGap, whole, gap, drawnCards, plainFirst, plainTick, tickDown, tickTop, selected,
           lastCard };
`;

// Scrolling: 120 frames, idle or moving 300 px each; answers the mean frame and the longest.
const MEASURE_SCROLL = `${PAGE_HELPERS}
  const [moving] = args;
  const main = document.querySelector("main");
  let t = await frame(), total = 0, longest = 0;
  for (let i = 0; i < 120; i++) {
    if (moving) main.scrollTop += 300;
    const n = await frame();
    total += n - t; longest = Math.max(longest, n - t); t = n;
  }
  return { mean: total / 120, longest };
`;

// The CPU time of each of the web process's threads so far, in ms, by the thread's name
// without its number: where a frame's time goes (the page's own thread runs script, style,
// layout and the recording of paint; the others rasterise and composite).
function webThreadsMs(app) {
  const pid = webProcessIds(app)[0];
  const tick = 1000 / 100; // USER_HZ
  const byName = {};
  for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
      const [, comm, rest] = stat.match(/^\d+ \((.*)\) (.*)$/s);
      const fields = rest.split(" ");
      const name = comm.replace(/[-#]?\d+$/, "");
      byName[name] =
        (byName[name] ?? 0) + (Number(fields[11]) + Number(fields[12])) * tick;
    } catch {
      // Ended meanwhile.
    }
  }
  return byName;
}

// Runs a scroll measure and answers it with the web process's CPU time a frame, by thread.
async function scrollWithCpu(app, moving) {
  const before = webThreadsMs(app);
  const frames = await pageScript(app, MEASURE_SCROLL, moving);
  const after = webThreadsMs(app);
  const cpu = {};
  for (const [name, value] of Object.entries(after)) {
    const spent = (value - (before[name] ?? 0)) / 120;
    if (spent > 0) cpu[name] = spent;
  }
  return { ...frames, cpu };
}

// "main 12.1, llvmpipe 30.2, …": the threads that took at least 0.5 ms a frame, most first.
function cpuText(cpu) {
  return Object.entries(cpu)
    .filter(([, v]) => v >= 0.5)
    .sort((a, b) => b[1] - a[1])
    .map(
      ([k, v]) =>
        `${k.startsWith("WebKitWebProces") ? "page thread" : k} ${v.toFixed(1)}`,
    )
    .join(", ");
}

async function benchList() {
  const dir = tempDir("tarnwick-bench-repo-");
  // The list alone, sent as a prepared body: its entries need no files for this measure.
  const list = (name) =>
    JSON.stringify(
      Array.from({ length: LIST_SIZE }, (_, i) => ({
        name: `${name} ${i}`,
        version: `1.${i}.0`,
        size: 1000 + i,
        hash: i.toString(16).padStart(64, "0"),
        fileName: `BenchMod${i}.dll`,
      })),
    );
  const first = list("Bench Mod");
  const fresh = list("Fresh Mod");
  const server = await startRepoServer({ dir });
  const runs = [];
  try {
    for (let r = 0; r < rounds; r++) {
      server.set({ listBody: first });
      runs.push(
        await withApp({ state: bigState(server, 1, 0) }, async (app) => {
          await app.waitFor(
            () =>
              app.script(
                `return document.querySelectorAll(".sdv-mod-card").length > 0`,
              ),
            { timeout: 120_000, message: "the first list" },
          );
          server.set({ listBody: fresh });
          const timing = await pageScript(
            app,
            MEASURE_LIST,
            LIST_SIZE,
            `${server.url}/api/mods`,
          );
          const idle = await scrollWithCpu(app, false);
          const scroll = await scrollWithCpu(app, true);
          return {
            ...timing,
            idle: idle.mean,
            idleCpu: idle.cpu,
            moving: scroll.mean,
            movingGap: scroll.longest,
            movingCpu: scroll.cpu,
            mb: webProcessMb(app),
          };
        }),
      );
    }
  } finally {
    await server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  const pick = (key, f = best) => f(runs.map((x) => x[key]));
  const last = runs.at(-1);
  console.log(`1. list of ${LIST_SIZE} mods (${last.drawnCards} cards drawn):`);
  console.log(
    `   Refresh to first cards ${ms(pick("firstCards"))} (aim <= 1000), to the whole list ` +
      `${ms(pick("whole"))}; ` +
      `plain fetch + plain HTML ${ms(pick("plainFirst"))}, ratio ` +
      ratio(pick("firstCards"), pick("plainFirst")),
  );
  console.log(
    `   first cards in the page's document ${ms(pick("inDom"))}; longest frame gap while it ` +
      `arrives ${ms(pick("gap", worst))} (aim <= 250), plain fetch ${ms(pick("plainGap", worst))}`,
  );
  console.log(
    `   tick drawn ${ms(Math.max(pick("tickDown", worst), pick("tickTop", worst)))} ` +
      `(aim <= 50); plain check box ${ms(pick("plainTick", worst))}; ` +
      `after a tick far down and one at the top: "${last.selected}"`,
  );
  console.log(
    `   scrolling 300 px a frame: ${ms(pick("moving"))} a frame, longest ${ms(pick("movingGap", worst))}; ` +
      `idle frames ${ms(pick("idle"))}, ratio ${ratio(pick("moving"), pick("idle"))}; ` +
      `last card at the bottom "${last.lastCard}"`,
  );
  console.log(
    `   web process CPU a frame (ms, last round) scrolling: ${cpuText(last.movingCpu)}; ` +
      `idle: ${cpuText(last.idleCpu) || "under 0.5 on every thread"}`,
  );
  console.log(`   web process ${pick("mb", worst).toFixed(0)} MB (aim <= 600)`);
}

// ---- 2. the console ----

const MEASURE_CONSOLE = `${PAGE_HELPERS}
  const [count] = args;
  for (let i = 0; i < count; i++) window.dispatchEvent(new CustomEvent("sdv:duck", { detail: "bench line " + i }));
  if (!document.querySelector('section[aria-label="CONSOLE"]')) button("► CONSOLE").click();
  await drawn(); await drawn();
  const area = document.querySelector('section[aria-label="CONSOLE"]').lastElementChild;
  let screenChanges = 0;
  const watcher = new MutationObserver((m) => (screenChanges += m.length));
  watcher.observe(document.querySelector("main"), { subtree: true, childList: true, attributes: true, characterData: true });
  const times = [];
  for (let i = 0; i < 30; i++) {
    const s = performance.now();
    window.dispatchEvent(new CustomEvent("sdv:duck", { detail: "new line " + i }));
    times.push((await drawn()) - s);
    if (!area.lastElementChild.textContent.endsWith("new line " + i)) throw new Error("line not drawn");
  }
  watcher.disconnect();
  const rows = area.children.length;

  // Reference: a plain list of as many rows, one row appended at a time.
  const plain = document.createElement("div");
  plain.style.cssText = "position:fixed;left:0;bottom:0;width:100%;height:200px;overflow-y:auto";
  plain.className = area.className;
  for (let i = 0; i < rows; i++) { const d = document.createElement("div"); d.className = "break-all whitespace-pre-wrap"; d.textContent = "[12:00:00] bench line " + i; plain.append(d); }
  document.body.append(plain);
  await drawn();
  const plainTimes = [];
  for (let i = 0; i < 30; i++) {
    const s = performance.now();
    const d = document.createElement("div"); d.className = "break-all whitespace-pre-wrap"; d.textContent = "[12:00:00] new line " + i;
    plain.append(d); plain.scrollTop = plain.scrollHeight;
    plainTimes.push((await drawn()) - s);
  }
  plain.remove();
  const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
  return { rows, median: median(times), worst: Math.max(...times), plain: median(plainTimes), screenChanges };
`;

async function benchConsole() {
  const dir = tempDir("tarnwick-bench-repo-");
  const server = await startRepoServer({ dir });
  const runs = [];
  try {
    for (let r = 0; r < rounds; r++) {
      runs.push(
        await withApp({ state: bigState(server, 1, 0) }, (app) =>
          pageScript(app, MEASURE_CONSOLE, CONSOLE_LINES),
        ),
      );
    }
  } finally {
    await server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  const m = best(runs.map((x) => x.median));
  const p = best(runs.map((x) => x.plain));
  console.log(
    `2. console at ${runs[0].rows} lines: a new line drawn in ${ms(m)} (median; aim <= 16), ` +
      `longest ${ms(worst(runs.map((x) => x.worst)))}; plain list ${ms(p)}, ratio ${ratio(m, p)}; ` +
      `changes in the active screen ${worst(runs.map((x) => x.screenChanges))} (aim 0)`,
  );
}

// ---- 3, 4. Install Selected ----

// Ticks every card, scrolling down the list as a user would (only the cards in view are
// drawn), presses Install Selected with the console open, and waits for every install's
// console line.
const MEASURE_INSTALL = `${PAGE_HELPERS}
  const [count] = args;
  if (!document.querySelector('section[aria-label="CONSOLE"]')) button("► CONSOLE").click();
  const main = document.querySelector("main");
  while (button("⬇ Install Selected")?.textContent !== "⬇ Install Selected (" + count + ")") {
    for (const box of document.querySelectorAll(".sdv-mod-card input[type=checkbox]")) if (!box.checked) box.click();
    main.scrollTop += 400;
    await drawn();
  }
  main.scrollTop = 0;
  await drawn();
  const area = document.querySelector('section[aria-label="CONSOLE"]').lastElementChild;
  const installed = () => [...area.children].filter((r) => / ✅ Big Mod \\d+ v1\\.0 installed\\.$/.test(r.textContent)).length;
  const stop = watchFrames();
  const start = performance.now();
  button("⬇ Install Selected").click();
  for (;;) {
    const now = await frame();
    if (installed() === count) return { total: now - start, gap: stop() };
  }
`;

function bridgeHome(state) {
  const home = tempDir("tarnwick-bench-home-");
  const appDir = path.join(home, "config", "Fernhollow");
  fs.mkdirSync(appDir, { recursive: true });
  fs.writeFileSync(path.join(appDir, "state.json"), JSON.stringify(state));
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, "config"),
    XDG_DATA_HOME: path.join(home, "data"),
  };
  return { home, env };
}

const downloadArgs = (server, e) => ({
  profileId: PROFILE,
  url: `${server.url}/api/mods/${e.hash}`,
  fileName: e.fileName,
  modRef: {
    name: e.name,
    version: e.version,
    hash: e.hash,
    file_name: e.fileName,
  },
});

// The same downloads through the driver: all at once, or one after another.
async function bridgeDownloads(
  server,
  entries,
  state,
  { oneByOne = false } = {},
) {
  const { home, env } = bridgeHome(state);
  const bridge = new Bridge({ env });
  try {
    const start = performance.now();
    const answers = [];
    if (oneByOne) {
      for (const e of entries) {
        answers.push(
          await bridge.request(
            "download_mod_to_profile",
            downloadArgs(server, e),
          ),
        );
      }
    } else {
      answers.push(
        ...(await Promise.all(
          entries.map((e) =>
            bridge.request("download_mod_to_profile", downloadArgs(server, e)),
          ),
        )),
      );
    }
    const total = performance.now() - start;
    const failed = answers.find((a) => "err" in a);
    if (failed) throw new Error(`bridge download failed: ${failed.err}`);
    return total;
  } finally {
    await bridge.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
}

async function benchInstall(label, { count, bytes }, profiles, mods) {
  const dir = tempDir("tarnwick-bench-repo-");
  const server = await startRepoServer({ dir });
  server.addMods(
    Array.from({ length: count }, (_, i) => ({
      name: `Big Mod ${i}`,
      version: "1.0",
      fileName: `BigMod${i}.dll`,
      data: noise(bytes, i + 1),
    })),
  );
  const entries = server.entries();
  const state = bigState(server, profiles, mods);
  const page = [];
  const gaps = [];
  const bridge = [];
  try {
    for (let r = 0; r < rounds; r++) {
      bridge.push(await bridgeDownloads(server, entries, state));
      const timing = await withApp({ state }, async (app) => {
        await app.byText("Select Big Mod 0", {
          role: "checkbox",
          timeout: 60_000,
        });
        return pageScript(app, MEASURE_INSTALL, count);
      });
      page.push(timing.total);
      gaps.push(timing.gap);
    }
  } finally {
    await server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  return { page: best(page), bridge: best(bridge), gaps };
}

async function benchInstalls() {
  if (wanted(3)) {
    const r = await benchInstall("big", BIG, 50, 300);
    console.log(
      `3. Install Selected of ${BIG.count} x ${BIG.bytes >> 20} MB over 50 x 300: page ${ms(r.page)}, ` +
        `tarnwick-bridge ${ms(r.bridge)}, ratio ${ratio(r.page, r.bridge)} (aim <= 1.2); ` +
        `longest frame gap ${ms(worst(r.gaps))} (aim <= 50, 100 loaded), per round ` +
        r.gaps.map((g) => g.toFixed(0)).join(", "),
    );
  }
  if (wanted(4)) {
    const r = await benchInstall("small", SMALL, 1000, 100);
    console.log(
      `4. ${SMALL.count} installs of ${SMALL.bytes >> 10} KB over 1,000 x 100: page ${ms(r.page)}, ` +
        `tarnwick-bridge ${ms(r.bridge)}, ratio ${ratio(r.page, r.bridge)}; ` +
        `longest frame gap ${ms(worst(r.gaps))} (aim <= 100), per round ` +
        r.gaps.map((g) => g.toFixed(0)).join(", "),
    );
  }
}

// ---- 5. the import ----

const MEASURE_IMPORT = `${PAGE_HELPERS}
  const importButton = button("⬆ Import Config");
  const start = performance.now();
  importButton.click();
  while (importButton.textContent === "⬆ Import Config") await frame();
  while (importButton.textContent !== "⬆ Import Config") await new Promise((r) => setTimeout(r, 5));
  return performance.now() - start;
`;

async function benchImport() {
  const dir = tempDir("tarnwick-bench-repo-");
  const server = await startRepoServer({ dir });
  server.addMods(
    Array.from({ length: IMPORT.count }, (_, i) => ({
      name: `Small Mod ${i}`,
      version: "1.0",
      fileName: `SmallMod${i}.dll`,
      data: noise(IMPORT.bytes, i + 7),
    })),
  );
  const entries = server.entries();
  const state = bigState(server, 1, 0);
  const file = path.join(dir, "import.json");
  fs.writeFileSync(
    file,
    JSON.stringify({
      id: "33333333-3333-4333-8333-333333333333",
      name: "Imported",
      mods: entries.map((e) => ({
        name: e.name,
        version: e.version,
        hash: e.hash,
        file_name: e.fileName,
      })),
    }),
  );
  const page = [];
  const bridge = [];
  let summary = "";
  try {
    for (let r = 0; r < rounds; r++) {
      bridge.push(
        await bridgeDownloads(server, entries, state, { oneByOne: true }),
      );
      page.push(
        await withApp({ state }, async (app) => {
          await (await app.byText("Config", { role: "nav button" })).click();
          await app.byText("⬆ Import Config", { role: "button" });
          await app.queueDialogAnswer(file);
          const took = await pageScript(app, MEASURE_IMPORT);
          summary =
            (await app.consoleMessages()).find((l) =>
              l.startsWith("✅ Profile"),
            ) ?? "";
          return took;
        }),
      );
    }
  } finally {
    await server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  console.log(
    `5. import of ${IMPORT.count} mods of ${IMPORT.bytes >> 10} KB: page ${ms(best(page))}, ` +
      `tarnwick-bridge one after another ${ms(best(bridge))}, ratio ` +
      `${ratio(best(page), best(bridge))} (aim <= 2); "${summary}"`,
  );
}

console.log(
  `load: ${os
    .loadavg()
    .map((l) => l.toFixed(1))
    .join(" ")} on ${os.cpus().length} cores`,
);
if (wanted(1)) await benchList();
if (wanted(2)) await benchConsole();
await benchInstalls();
if (wanted(5)) await benchImport();
process.exit(0);
