import type { AppState, Profile } from "../../native/records";

// The profile that an import added: the native side appends it and answers the state that it
// wrote, so it is the last one listed. Profiles that other creates or imports added meanwhile
// come before it and are never taken for it. Null when the last one was known before.
export function importedProfile(known: ReadonlySet<string>, state: AppState): Profile | null {
  const last = state.profiles.at(-1);
  return last && !known.has(last.id) ? last : null;
}
