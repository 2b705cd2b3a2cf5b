// The Mod Browser's pure rules: what counts as installed and what Install Selected takes.
import type { Profile } from "../../native/records";
import type { ModEntry } from "../../repository";

// The hashes listed in the target profile; empty when no profile has the target's id.
export function installedHashes(profiles: readonly Profile[], target: string): Set<string> {
  const profile = profiles.find((p) => p.id === target);
  return new Set(profile ? profile.mods.map((m) => m.hash) : []);
}

// Entries in list order that are ticked and not installed in the target.
export function selectedToInstall(
  list: readonly ModEntry[],
  selection: ReadonlySet<string>,
  installed: ReadonlySet<string>,
): ModEntry[] {
  return list.filter((e) => selection.has(e.hash) && !installed.has(e.hash));
}

// How many entries Install Selected takes: ticked, listed and not installed in the target.
export function countToInstall(
  listed: ReadonlySet<string>,
  selection: ReadonlySet<string>,
  installed: ReadonlySet<string>,
): number {
  let n = 0;
  for (const hash of selection) if (listed.has(hash) && !installed.has(hash)) n++;
  return n;
}
