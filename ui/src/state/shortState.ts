// State answers as the native side sends them short: the state with an empty profile list
// ("head"), and for each profile either the profile itself or the index of the same profile
// in the last state answered, so that an unchanged profile stays the very same object.
import type { AppState, Profile } from "../native/records";

export interface ShortState {
  head: AppState;
  items: (number | Profile)[];
}

// The function that makes each short state whole; it takes them in the order they were sent.
export function stateExpander(): (short: ShortState) => AppState {
  let lastProfiles: Profile[] = [];
  return (short) => {
    const state = short.head;
    state.profiles = short.items.map((p) => (typeof p === "number" ? lastProfiles[p]! : p));
    lastProfiles = state.profiles.slice();
    return state;
  };
}
