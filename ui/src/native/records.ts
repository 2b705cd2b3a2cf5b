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

// Checks of answers that claim to be records: the page draws from them, so a malformed one
// is refused as a failure before it can reach the page's copy.
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null;
const isText = (v: unknown): v is string => typeof v === "string";

function isModRef(v: unknown): v is ModRef {
  return (
    isObject(v) && isText(v.name) && isText(v.version) && isText(v.hash) && isText(v.file_name)
  );
}

function isProfile(v: unknown): v is Profile {
  return (
    isObject(v) && isText(v.id) && isText(v.name) && Array.isArray(v.mods) && v.mods.every(isModRef)
  );
}

export function isAppState(v: unknown): v is AppState {
  return (
    isObject(v) &&
    (v.active_profile_id == null || isText(v.active_profile_id)) &&
    Array.isArray(v.profiles) &&
    v.profiles.every(isProfile) &&
    isText(v.backend_url)
  );
}

export function isSmapiStatus(v: unknown): v is SmapiStatus {
  return (
    isObject(v) &&
    typeof v.installed === "boolean" &&
    (v.version === null || isText(v.version)) &&
    (v.path === null || isText(v.path))
  );
}
