// The records that cross the native boundary, in the JSON forms the native side writes.
// They may carry further members that a newer version stored; the page passes the objects it
// got on whole (spread, never rebuilt field by field), so that saving the state keeps them.

export interface ModRef {
  name: string;
  version: string;
  hash: string;
  file_name: string;
}

export interface Profile {
  id: string;
  name: string;
  mods: ModRef[];
}

export interface AppState {
  active_profile_id: string | null;
  profiles: Profile[];
  backend_url: string;
}

export interface SmapiStatus {
  installed: boolean;
  version: string | null;
  path: string | null;
}

export interface DownloadProgress {
  hash: string;
  pct: number;
}

// The native side's default address of the mod repository server.
export const DEFAULT_BACKEND_URL = "http://127.0.0.1:5000";

export function defaultState(): AppState {
  return { active_profile_id: null, profiles: [], backend_url: DEFAULT_BACKEND_URL };
}

export const SMAPI_NOT_DETECTED: SmapiStatus = Object.freeze({
  installed: false,
  version: null,
  path: null,
});
