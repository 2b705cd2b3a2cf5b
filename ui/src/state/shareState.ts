// Keeps the unchanged parts of the page's copy when an answer replaces it: a profile or a mod
// whose content equals the one held keeps the held object, so only what changed draws again.
import type { AppState, ModRef, Profile } from "../native/records";

function sameMod(a: ModRef, b: ModRef): boolean {
  return (
    a.name === b.name && a.version === b.version && a.hash === b.hash && a.file_name === b.file_name
  );
}

// A mod is matched at its place first, then by its hash (its identity within a profile).
function shareMods(held: readonly ModRef[], next: ModRef[]): ModRef[] {
  let same = held.length === next.length;
  let byHash: Map<string, ModRef> | null = null;
  const out = new Array<ModRef>(next.length);
  for (let i = 0; i < next.length; i++) {
    const mod = next[i]!;
    let old = held[i];
    if (old === undefined || !sameMod(old, mod)) {
      byHash ??= new Map(held.map((m) => [m.hash, m]));
      old = byHash.get(mod.hash);
    }
    if (old !== undefined && sameMod(old, mod)) {
      out[i] = old;
      if (old !== held[i]) same = false;
    } else {
      out[i] = mod;
      same = false;
    }
  }
  return same ? (held as ModRef[]) : out;
}

// A profile is matched by its id first, then by its place in the list.
function shareProfile(held: Profile | undefined, next: Profile): Profile {
  // The native side sends an unchanged profile as the object the page already has.
  if (held === next) return held;
  if (held === undefined || !Array.isArray(next.mods) || !Array.isArray(held.mods)) return next;
  const mods = shareMods(held.mods, next.mods);
  if (mods === held.mods && held.id === next.id && held.name === next.name) return held;
  return mods === next.mods ? next : { ...next, mods };
}

export function shareState(held: AppState, next: AppState): AppState {
  if (!Array.isArray(next.profiles) || !Array.isArray(held.profiles)) return next;
  const byId = new Map<string, Profile>();
  for (const p of held.profiles) if (!byId.has(p.id)) byId.set(p.id, p);
  let same = held.profiles.length === next.profiles.length;
  const profiles = next.profiles.map((p, i) => {
    const shared = shareProfile(byId.get(p.id) ?? held.profiles[i], p);
    if (shared !== held.profiles[i]) same = false;
    return shared;
  });
  // Nothing of the held copy is kept: the answer itself becomes the copy.
  if (!same && profiles.every((p, i) => p === next.profiles[i])) return next;
  const sharedProfiles = same ? held.profiles : profiles;
  if (
    sharedProfiles === held.profiles &&
    held.active_profile_id === next.active_profile_id &&
    held.backend_url === next.backend_url
  ) {
    return held;
  }
  return { ...next, profiles: sharedProfiles };
}
