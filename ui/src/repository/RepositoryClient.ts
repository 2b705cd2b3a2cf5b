// The page's client of the mod repository server. It talks to the server with the web view's
// own `fetch`, never through the native side.
import { fieldText } from "./fieldText";
import { JsonArrayStream, MAX_ELEMENT_MIB } from "./jsonArrayStream";
import { reach } from "./reach";
import { LOW_SPEED_BYTES, STALL_MS, StallGuard } from "./stallGuard";
import { repositoryTexts as t } from "./texts";

// One mod as the server lists it.
export interface ModEntry {
  name: string;
  version: string;
  size: number;
  hash: string;
  fileName: string;
}

export interface UploadResult {
  entry: ModEntry;
  isNew: boolean;
}

// The server has no mod with the requested hash.
export class ModNotFoundError extends Error {
  override name = "ModNotFoundError";

  constructor(hash: string) {
    super(t.modNotFound(Array.from(hash).slice(0, 12).join("")));
  }
}

const UNRESERVED = /^[A-Za-z0-9\-._~]$/;

// The text as one URL path segment: everything but the unreserved ASCII characters is
// percent-encoded as UTF-8 (a lone surrogate becomes U+FFFD rather than an exception).
function pathSegment(text: string): string {
  let out = "";
  for (const byte of new TextEncoder().encode(text)) {
    const c = String.fromCharCode(byte);
    out += UNRESERVED.test(c) ? c : `%${byte.toString(16).toUpperCase().padStart(2, "0")}`;
  }
  return out;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// Content-Length as a decimal whole number, or 0 when it is missing or not one.
function announcedLength(response: Response): number {
  const header = response.headers.get("Content-Length")?.trim() ?? "";
  return /^[0-9]+$/.test(header) ? Number(header) : 0;
}

// The answer's reason phrase, or its code when the server sent none.
function statusWords(response: Response): string {
  return response.statusText !== "" ? response.statusText : t.statusCode(response.status);
}

function concat(chunks: Uint8Array[], total: number): Uint8Array {
  const out = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}

// While a list arrives: the longest stretch of reading before the page may draw a frame, the
// most text parsed in one go, and the least time between two showings of the entries
// received so far.
const SLICE_MS = 8;
const STRETCH_CHARS = 128 * 1024;
const PART_INTERVAL_MS = 200;

// The largest list the page takes in. 100,000 mods of the usual entry are about 15 MiB; past
// these bounds a list (or an endless body) would only grow the page until it stops answering.
const MAX_LIST_MODS = 250_000;
const MAX_LIST_MIB = 64;
const MAX_LIST_BYTES = MAX_LIST_MIB * 1024 * 1024;

// The page cannot see an upload's bytes go out (listening for that would need a preflight that
// the server need not answer), so until the answer begins the clock also allows the time the
// file takes at this rate, 128 KiB/s, a slow uplink.
const UPLOAD_FLOOR_BYTES_PER_MS = 128 * 1.024;

// The longest text of a listed field that the page shows (the longest entry it takes in is
// MAX_ELEMENT_MIB). A mod's name, version, hash and file name are a few dozen characters (a
// file name at most 255); 4,096 leaves room for any real one, while a few entries of megabytes
// would hold the page for seconds as it lays them out.
const MAX_FIELD_CHARS = 4096;
const SHOWN_FIELDS = ["name", "version", "hash", "fileName"] as const;

function entryTooLong(): Error {
  return new Error(t.listEntryTooLong(MAX_ELEMENT_MIB, MAX_FIELD_CHARS.toLocaleString("en-US")));
}

function withinFieldBounds(entry: unknown): boolean {
  const fields = entry as Record<string, unknown>;
  return SHOWN_FIELDS.every((key) => fieldText(fields[key]).length <= MAX_FIELD_CHARS);
}

const SECONDS = STALL_MS / 1000;
const LOW_SPEED_KIB = LOW_SPEED_BYTES / 1024;

// A base address the page can send requests to: an absolute http or https address. Anything
// else would be taken as a path of the page's own origin.
function checkedBase(base: string): void {
  let protocol = "";
  try {
    protocol = new URL(base).protocol;
  } catch {
    // not an absolute address
  }
  if (protocol !== "http:" && protocol !== "https:") throw new Error(t.notWebAddress(base));
}

function tooLarge(): Error {
  return new Error(t.listTooLarge(MAX_LIST_MODS.toLocaleString("en-US"), MAX_LIST_MIB));
}

function checkedList(list: unknown): ModEntry[] {
  if (!Array.isArray(list) || !list.every(isObject)) throw new Error(t.listNotMods);
  return list as unknown as ModEntry[];
}

// What an upload that a limit stopped says: never that nothing came back when its answer had
// begun to arrive.
function uploadStopText(guard: StallGuard): string {
  if (guard.stop === "slow") return t.uploadAnswerTooSlow(LOW_SPEED_KIB, SECONDS);
  return guard.moving ? t.uploadAnswerStalled(SECONDS) : t.uploadStalled(SECONDS);
}

// The answer's body as text, each piece counted by the guard as it arrives.
async function readText(response: Response, guard: StallGuard): Promise<string> {
  if (!response.body) return response.text();
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let text = "";
  for (;;) {
    const { done, value } = await reader.read();
    guard.arrived(done ? 0 : value.byteLength);
    if (done) return text + decoder.decode();
    text += decoder.decode(value, { stream: true });
  }
}

export class RepositoryClient {
  static readonly MAX_STREAM_PROGRESS = 99;

  readonly baseUrl: string;

  // One trailing "/" is dropped; the address is otherwise taken as it is.
  constructor(baseUrl: string) {
    this.baseUrl = baseUrl.endsWith("/") ? baseUrl.slice(0, -1) : baseUrl;
  }

  getDownloadUrl(hash: string): string {
    return `${this.modsUrl()}/${pathSegment(hash)}`;
  }

  // The server's list in its own order. A request that cannot be made fails with what the
  // page can tell of the reason; a body that is not JSON is no list of mods either (the JSON
  // reader's own text names a pattern, not the server). The body is read as it
  // arrives: `onPart`, when given, gets the entries received so far after each piece, and the
  // parsing is spread over the pieces instead of holding the page for the whole list. It fails
  // when nothing arrives for the stall time or the list outgrows its bounds, and ends when
  // `signal` aborts.
  async listMods(onPart?: (soFar: ModEntry[]) => void, signal?: AbortSignal): Promise<ModEntry[]> {
    checkedBase(this.baseUrl);
    const guard = new StallGuard(STALL_MS, signal);
    return guard.run(
      () => this.readList(guard, onPart),
      (g) => (g.stop === "slow" ? t.listTooSlow(LOW_SPEED_KIB, SECONDS) : t.listStalled(SECONDS)),
    );
  }

  private async readList(
    guard: StallGuard,
    onPart?: (soFar: ModEntry[]) => void,
  ): Promise<ModEntry[]> {
    const response = await reach(this.modsUrl(), { signal: guard.signal });
    guard.arrived(0);
    if (!response.ok) throw new Error(t.listFailed(statusWords(response)));
    if (announcedLength(response) > MAX_LIST_BYTES) throw tooLarge();
    if (!response.body) {
      const list = checkedList(await response.json().catch(() => null));
      if (!list.every(withinFieldBounds)) throw entryTooLong();
      return list;
    }

    const reader = response.body.getReader();
    let received = 0;
    const decoder = new TextDecoder();
    const stream = new JsonArrayStream();
    const list: ModEntry[] = [];
    let entries = true;
    let lastPart = -Infinity;
    let slice = performance.now();
    // Pieces that arrived together are taken a bounded stretch at a time, with a pause for
    // the page's frames whenever reading has gone on for a slice.
    const pause = async () => {
      if (performance.now() - slice < SLICE_MS) return;
      await new Promise((resolve) => setTimeout(resolve, 0));
      slice = performance.now();
    };
    for (;;) {
      const { done, value } = await reader.read();
      guard.arrived(done ? 0 : value.byteLength);
      if (!done) received += value.byteLength;
      if (received > MAX_LIST_BYTES || list.length > MAX_LIST_MODS) {
        void reader.cancel().catch(() => undefined);
        throw tooLarge();
      }
      const text = done ? decoder.decode() : decoder.decode(value, { stream: true });
      for (let at = 0; at < text.length; at += STRETCH_CHARS) {
        const items = stream.push(text.slice(at, at + STRETCH_CHARS));
        if (stream.tooLong) {
          void reader.cancel().catch(() => undefined);
          throw entryTooLong();
        }
        if (entries && items.length > 0) {
          entries = items.every(isObject);
          if (entries && !items.every(withinFieldBounds)) {
            void reader.cancel().catch(() => undefined);
            throw entryTooLong();
          }
          if (entries) for (const item of items) list.push(item as ModEntry);
          const now = performance.now();
          if (entries && onPart && now - lastPart >= PART_INTERVAL_MS) {
            lastPart = now;
            onPart(list.slice());
          }
        }
        await pause();
      }
      if (done) break;
    }
    if (list.length > MAX_LIST_MODS) throw tooLarge();
    // Anything but one array of objects is no list of mods: the stream has read all of it.
    if (!entries || !stream.complete()) throw new Error(t.listNotMods);
    return list;
  }

  // Sends the file with its name and version as multipart parts "file", "name", "version".
  // It fails when the server sends nothing back for the stall time (after the time the file
  // needs at the floor rate), when its answer then stalls or moves too slowly, and ends when
  // `signal` aborts.
  async uploadMod(
    file: File,
    name: string,
    version: string,
    signal?: AbortSignal,
  ): Promise<UploadResult> {
    const form = new FormData();
    form.append("file", file, file.name);
    form.append("name", name);
    form.append("version", version);
    checkedBase(this.baseUrl);
    const guard = new StallGuard(STALL_MS, signal);
    guard.touch(STALL_MS + file.size / UPLOAD_FLOOR_BYTES_PER_MS);
    return guard.run(() => this.sendUpload(form, guard), uploadStopText);
  }

  private async sendUpload(form: FormData, guard: StallGuard): Promise<UploadResult> {
    const init = { method: "POST", body: form, signal: guard.signal };
    const response = await reach(this.modsUrl(), init, t.uploadNetwork);
    guard.arrived(0);
    const text = await readText(response, guard);
    let body: unknown;
    let isJson = true;
    try {
      body = JSON.parse(text);
    } catch {
      isJson = false;
    }
    if (response.status === 200 || response.status === 201) {
      if (!isJson) throw new Error(t.uploadNotJson);
      if (!isObject(body)) throw new Error(t.uploadNotEntry);
      return { entry: body as unknown as ModEntry, isNew: response.status === 201 };
    }
    // A JSON error text names the failure; else the status does.
    if (isObject(body) && typeof body.error === "string" && body.error !== "") {
      throw new Error(body.error);
    }
    throw new Error(t.uploadFailed(statusWords(response)));
  }

  // The mod file's bytes. With an announced length the progress callback gets the share
  // received after each chunk, never above MAX_STREAM_PROGRESS: the caller marks the end.
  async downloadMod(hash: string, onProgress?: (pct: number) => void): Promise<Uint8Array> {
    const response = await fetch(this.getDownloadUrl(hash));
    if (response.status === 404) throw new ModNotFoundError(hash);
    if (!response.ok) throw new Error(t.downloadFailed(statusWords(response)));
    const length = announcedLength(response);
    if (length === 0 || !response.body) return new Uint8Array(await response.arrayBuffer());

    const reader = response.body.getReader();
    const chunks: Uint8Array[] = [];
    let received = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      received += value.length;
      onProgress?.(
        Math.min(RepositoryClient.MAX_STREAM_PROGRESS, Math.round((received / length) * 100)),
      );
    }
    return concat(chunks, received);
  }

  // A missing mod counts as deleted.
  async deleteMod(hash: string): Promise<void> {
    const response = await fetch(this.getDownloadUrl(hash), { method: "DELETE" });
    if (!response.ok && response.status !== 404)
      throw new Error(t.deleteFailed(statusWords(response)));
  }

  private modsUrl(): string {
    return `${this.baseUrl}/api/mods`;
  }
}
