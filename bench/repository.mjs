// The Mod Browser against the loopback repository server, in the real window:
//  1. a list of 2,000 mods: the time from the list's answer to the last card drawn, against
//     drawing the same cards' markup as plain HTML in the same page;
//  2. Install Selected of 20 mods of 10 MB: the longest gap between animation frames while
//     they run, and the time until all 20 are installed, against the same 20 downloads sent at
//     once through tarnwick-bridge.
// Run by hand after `scripts/build default`: node bench/repository.mjs [--rounds N]
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { Bridge } from "../tests/fixtures/bridge.mjs";
import { startRepoServer } from "../tests/fixtures/repo-server.mjs";
import { noise } from "../tests/fixtures/zip.mjs";
import { startApp } from "../ui/e2e/harness.mjs";

const LIST_SIZE = 2000;
const DOWNLOADS = 20;
const DOWNLOAD_MB = 10;
const PROFILE = "11111111-1111-4111-8111-111111111111";

const rounds = Number(process.argv[process.argv.indexOf("--rounds") + 1]) || 3;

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

function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

function state(server) {
  return {
    active_profile_id: PROFILE,
    profiles: [{ id: PROFILE, name: "Bench", mods: [] }],
    backend_url: server.url,
  };
}

function best(values) {
  return Math.min(...values);
}

// ---- 1. the list ----

// In the page: waits for the cards to be drawn after the list's answer; then draws the same
// markup as one HTML string and waits for that frame. Both in ms.
const MEASURE_LIST = `
  const [count] = args;
  const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
  const listEntry = () => performance.getEntriesByType("resource")
    .filter((e) => e.name.endsWith("/api/mods")).at(-1);
  performance.clearResourceTimings();
  const button = [...document.querySelectorAll("button")].find((b) => b.textContent === "↻ Refresh");
  button.click();
  while (document.querySelectorAll(".sdv-mod-card").length !== count || !listEntry()) await frame();
  await frame();
  const drawn = await frame();
  const screen = drawn - listEntry().responseEnd;

  const markup = [...document.querySelectorAll(".sdv-mod-card")].map((c) => c.outerHTML).join("");
  const host = document.querySelector("main");
  const start = performance.now();
  const copy = document.createElement("div");
  copy.innerHTML = markup;
  host.append(copy);
  await frame();
  const plain = (await frame()) - start;
  copy.remove();
  return { screen, plain };
`;

async function benchList() {
  const server = await startRepoServer({
    dir: tempDir("tarnwick-bench-repo-"),
  });
  server.addMods(
    Array.from({ length: LIST_SIZE }, (_, i) => ({
      name: `Bench Mod ${i}`,
      version: `1.${i}.0`,
      fileName: `BenchMod${i}.dll`,
      data: Buffer.from(`mod ${i}`),
    })),
  );
  const screen = [];
  const plain = [];
  try {
    for (let r = 0; r < rounds; r++) {
      const t = context();
      try {
        const app = await startApp(t, { state: state(server) });
        await app.waitFor(
          async () =>
            (
              await app.allByText(`Select Bench Mod ${LIST_SIZE - 1}`, {
                role: "checkbox",
              })
            ).length,
          { timeout: 30_000, message: "the first list" },
        );
        const timing = await app.script(MEASURE_LIST, LIST_SIZE);
        screen.push(timing.screen);
        plain.push(timing.plain);
      } finally {
        await t.end();
      }
    }
  } finally {
    await server.close();
    fs.rmSync(server.dir, { recursive: true, force: true });
  }
  const s = best(screen);
  const p = best(plain);
  console.log(
    `list of ${LIST_SIZE}: answer to last card drawn ${s.toFixed(0)} ms (aim <= 300), ` +
      `the same markup as plain HTML ${p.toFixed(0)} ms, ratio ${(s / p).toFixed(2)}`,
  );
}

// ---- 2. Install Selected ----

// In the page: ticks every card, presses Install Selected, and watches animation frames
// until every card is installed. Answers the time taken and the longest frame gap, in ms.
const MEASURE_INSTALL = `
  const [count] = args;
  for (const box of document.querySelectorAll(".sdv-mod-card input[type=checkbox]")) box.click();
  await new Promise((r) => requestAnimationFrame(r));
  const button = [...document.querySelectorAll("button")]
    .find((b) => b.textContent.startsWith("⬇ Install Selected"));
  let last = performance.now();
  let gap = 0;
  const start = last;
  button.click();
  for (;;) {
    const now = await new Promise((r) => requestAnimationFrame(r));
    gap = Math.max(gap, now - last);
    last = now;
    const done = document.querySelectorAll(".sdv-mod-installed").length === count &&
      !document.querySelector(".sdv-progress-track");
    if (done) return { total: now - start, gap };
  }
`;

async function bridgeDownloads(server, entries) {
  const home = tempDir("tarnwick-bench-home-");
  const appDir = path.join(home, "config", "Fernhollow");
  fs.mkdirSync(appDir, { recursive: true });
  fs.writeFileSync(
    path.join(appDir, "state.json"),
    JSON.stringify(state(server)),
  );
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, "config"),
    XDG_DATA_HOME: path.join(home, "data"),
  };
  const bridge = new Bridge({ env });
  try {
    const start = performance.now();
    const answers = await Promise.all(
      entries.map((e) =>
        bridge.request("download_mod_to_profile", {
          profileId: PROFILE,
          url: `${server.url}/api/mods/${e.hash}`,
          fileName: e.fileName,
          modRef: {
            name: e.name,
            version: e.version,
            hash: e.hash,
            file_name: e.fileName,
          },
        }),
      ),
    );
    const total = performance.now() - start;
    const failed = answers.find((a) => "err" in a);
    if (failed) throw new Error(`bridge download failed: ${failed.err}`);
    return total;
  } finally {
    bridge.child.stdin.end();
    await bridge.exited;
    fs.rmSync(home, { recursive: true, force: true });
  }
}

async function benchInstall() {
  const server = await startRepoServer({
    dir: tempDir("tarnwick-bench-repo-"),
  });
  server.addMods(
    Array.from({ length: DOWNLOADS }, (_, i) => ({
      name: `Big Mod ${i}`,
      version: "1.0",
      fileName: `BigMod${i}.dll`,
      data: noise(DOWNLOAD_MB * 1024 * 1024, i + 1),
    })),
  );
  const entries = server.entries();
  const page = [];
  const gaps = [];
  const bridge = [];
  try {
    for (let r = 0; r < rounds; r++) {
      bridge.push(await bridgeDownloads(server, entries));
      const t = context();
      try {
        const app = await startApp(t, { state: state(server) });
        await app.byText(`Select Big Mod ${DOWNLOADS - 1}`, {
          role: "checkbox",
          timeout: 30_000,
        });
        const timing = await app.script(MEASURE_INSTALL, DOWNLOADS);
        page.push(timing.total);
        gaps.push(timing.gap);
      } finally {
        await t.end();
      }
    }
  } finally {
    await server.close();
    fs.rmSync(server.dir, { recursive: true, force: true });
  }
  const p = best(page);
  const b = best(bridge);
  console.log(
    `Install Selected of ${DOWNLOADS} x ${DOWNLOAD_MB} MB: page ${p.toFixed(0)} ms, ` +
      `tarnwick-bridge ${b.toFixed(0)} ms, ratio ${(p / b).toFixed(2)} (aim <= 1.5); ` +
      `longest frame gap ${Math.max(...gaps).toFixed(0)} ms (aim <= 100), per round ` +
      gaps.map((g) => g.toFixed(0)).join(", "),
  );
}

await benchList();
await benchInstall();
process.exit(0);
