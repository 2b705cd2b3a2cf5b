// Helpers the window tests share for what they start beside the program: a folder removed
// after the test, a release host closed after it, and the program's options that reach it.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { startReleaseServer } from "../../tests/fixtures/release-server.mjs";
import { startRepoServer } from "../../tests/fixtures/repo-server.mjs";

export function tempDir(t, prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// A mod repository holding `mods`, in a folder of its own.
export async function repoServer(t, mods = [], settings = {}) {
  const server = await startRepoServer({ dir: tempDir(t, "tarnwick-repo-"), ...settings });
  t.after(() => server.close());
  server.addMods(mods);
  return server;
}

export async function releaseServer(t, latest) {
  const server = await startReleaseServer({ latest });
  t.after(() => server.close());
  return server;
}

// The program trusts the host's test authority and reaches the public hosts on it.
export function releaseArgs(server) {
  return ["--cacert", server.caFile, ...server.connectTo.flatMap((rule) => ["--connect-to", rule])];
}
