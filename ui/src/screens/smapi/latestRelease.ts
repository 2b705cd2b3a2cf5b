// The query for the mod loader's latest release, carried out by the native side.
import { failureText } from "../failureText";
import type { NativeFetch } from "../props";
import { SMAPI_RELEASE_QUERY_URL } from "./releases";

export type LatestRelease =
  // A successful answer: the version without one leading "v"; empty when it names none.
  | { kind: "version"; version: string }
  // An answer with a status outside 200 to 299.
  | { kind: "status"; status: number }
  // The request could not be made or its answer could not be read.
  | { kind: "failed"; message: string };

// A tag names a version only in the short form a release of the loader has: an optional "v",
// numbers joined by dots, then optionally a pre-release part ("-beta.2") and a build part
// ("+build.5") of letters, digits, dots and hyphens. Anything else (a path, a query, a long
// text) is no version: it never reaches the installer's address nor the screen.
const MAX_TAG_LENGTH = 64;
const VERSION_TAG = /^v?\d+(?:\.\d+)*(?:-[0-9A-Za-z.-]+)?(?:\+[0-9A-Za-z.-]+)?$/;

export const releaseTexts = {
  nullAnswer: "the release answer is null",
  tagNotText: "the release's tag_name is neither text nor null",
  tagNotVersion: `the release's tag_name is not a version (digits and dots, an optional pre-release suffix, at most ${MAX_TAG_LENGTH} characters)`,
} as const;

export function isVersionTag(tag: string): boolean {
  return tag.length <= MAX_TAG_LENGTH && VERSION_TAG.test(tag);
}

// The version that a release answer's body names: its `tag_name` without one leading "v".
// A value that is not an object, a missing `tag_name` and a null one name no version (empty);
// a body that is not JSON, the value null, a `tag_name` of another kind and one that is no
// version tag cannot be read.
export function versionFromReleaseBody(body: string): string {
  const value: unknown = JSON.parse(body);
  if (value === null) throw new Error(releaseTexts.nullAnswer);
  let tag: unknown = undefined;
  if (typeof value === "object") tag = (value as Record<string, unknown>)["tag_name"];
  if (tag === undefined || tag === null) return "";
  if (typeof tag !== "string") throw new Error(releaseTexts.tagNotText);
  if (!isVersionTag(tag)) throw new Error(releaseTexts.tagNotVersion);
  return tag.startsWith("v") ? tag.slice(1) : tag;
}

// Ends at once when `signal` aborts; its answer then does not matter.
export async function queryLatestRelease(
  nativeFetch: NativeFetch,
  signal?: AbortSignal,
): Promise<LatestRelease> {
  try {
    const response = await nativeFetch(
      SMAPI_RELEASE_QUERY_URL,
      { method: "GET", headers: { Accept: "application/vnd.github+json" } },
      signal,
    );
    if (!response.ok) return { kind: "status", status: response.status };
    return { kind: "version", version: versionFromReleaseBody(response.body) };
  } catch (failure) {
    return { kind: "failed", message: failureText(failure) };
  }
}
