import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ModNotFoundError, RepositoryClient } from "./RepositoryClient";

interface Sent {
  url: string;
  init: RequestInit | undefined;
}

let sent: Sent[];
let answer: (init?: RequestInit) => Response | Promise<Response>;

beforeEach(() => {
  sent = [];
  answer = () => new Response("[]");
  vi.stubGlobal("fetch", async (url: string, init?: RequestInit) => {
    sent.push({ url, init });
    return answer(init);
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
});

function json(value: unknown, status = 200, statusText = "OK"): Response {
  return new Response(JSON.stringify(value), { status, statusText });
}

// A body that arrives in the given chunks, with the given Content-Length (if any).
function streamed(chunks: number[][], contentLength?: string): Response {
  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      for (const c of chunks) controller.enqueue(new Uint8Array(c));
      controller.close();
    },
  });
  const headers = new Headers();
  if (contentLength !== undefined) headers.set("Content-Length", contentLength);
  return new Response(body, { status: 200, headers });
}

// An answer that never comes: the request fails only when its signal aborts.
function never(init?: RequestInit): Promise<Response> {
  return new Promise((_, reject) =>
    init?.signal?.addEventListener("abort", () =>
      reject(new DOMException("Aborted", "AbortError")),
    ),
  );
}

// A body whose head arrives, then nothing until the request is aborted.
function stalledBody(init?: RequestInit): Response {
  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      controller.enqueue(new TextEncoder().encode("[{"));
      init?.signal?.addEventListener("abort", () =>
        controller.error(new DOMException("Aborted", "AbortError")),
      );
    },
  });
  return new Response(body);
}

// The web view's failure for a request that cannot be made, and the second looks that come
// back: "no-cors" (the server is up, but grants the page nothing), "cors" (the server grants
// the page: the first request broke off), "redirect" (a look that follows no redirect gets
// one), or none.
function loadFailed(answers: boolean | "cors" | "redirect") {
  return (init?: RequestInit) => {
    if (init?.method === "HEAD") {
      if (answers === "cors" && init.mode !== "no-cors") return new Response(null);
      if (answers === true && init.mode === "no-cors") return new Response(null);
      if (answers === "redirect" && init.redirect === "manual") {
        return Object.defineProperty(new Response(null), "type", { value: "opaqueredirect" });
      }
    }
    return Promise.reject(new TypeError("Load failed"));
  };
}

// A body that begins with `first` at once and then sends one byte every `everyMs` until the
// request is aborted.
function dripping(init: RequestInit | undefined, everyMs: number, first = "["): Response {
  let timer: ReturnType<typeof setInterval> | undefined;
  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      controller.enqueue(new TextEncoder().encode(first));
      timer = setInterval(() => controller.enqueue(new TextEncoder().encode(" ")), everyMs);
      init?.signal?.addEventListener("abort", () => {
        clearInterval(timer);
        controller.error(new DOMException("Aborted", "AbortError"));
      });
    },
  });
  return new Response(body, { status: 201 });
}

const entry = { name: "Cool", version: "1.0", size: 3, hash: "ab".repeat(32), fileName: "c.zip" };

describe("addresses", () => {
  it.each([
    ["http://h:5000", "http://h:5000/api/mods"],
    ["http://h:5000/", "http://h:5000/api/mods"],
    ["http://h:5000//", "http://h:5000//api/mods"],
    ["http://h/base/", "http://h/base/api/mods"],
  ])("%s lists at %s", async (base, url) => {
    await new RepositoryClient(base).listMods();
    expect(sent.map((s) => s.url)).toEqual([url]);
  });

  it.each([
    ["0123456789abcdef", "http://h/api/mods/0123456789abcdef"],
    ["a/b", "http://h/api/mods/a%2Fb"],
    ["A-z._~09", "http://h/api/mods/A-z._~09"],
    ["x y!*'()?#%", "http://h/api/mods/x%20y%21%2A%27%28%29%3F%23%25"],
    ["é", "http://h/api/mods/%C3%A9"],
    ["\ud800", "http://h/api/mods/%EF%BF%BD"],
  ])("hash %j downloads from %s", (hash, url) => {
    expect(new RepositoryClient("http://h/").getDownloadUrl(hash)).toBe(url);
  });
});

describe("listMods", () => {
  it("answers the server's entries unchanged and in order", async () => {
    const list = [entry, { ...entry, hash: "cd", extra: 1 }, { name: 5 }];
    answer = () => json(list);
    await expect(new RepositoryClient("http://h").listMods()).resolves.toEqual(list);
  });

  it.each([
    [
      "a status outside 2xx",
      () => json([], 503, "Service Unavailable"),
      "Failed to list mods: Service Unavailable",
    ],
    ["a status without a reason phrase", () => json([], 500, ""), "Failed to list mods: HTTP 500"],
    ["an object", () => json({ mods: [] }), "The server's mod list is not a list of mods."],
    [
      "a list holding a non-object",
      () => json([entry, "x"]),
      "The server's mod list is not a list of mods.",
    ],
    ["a list holding null", () => json([null]), "The server's mod list is not a list of mods."],
    [
      "a body that is not JSON",
      () => new Response("<html>"),
      "The server's mod list is not a list of mods.",
    ],
  ])("fails on %s", async (_, make, message) => {
    answer = make;
    await expect(new RepositoryClient("http://h").listMods()).rejects.toThrow(new Error(message));
  });

  it("hands out the entries received so far while the body arrives", async () => {
    const list = Array.from({ length: 5 }, (_, i) => ({ ...entry, hash: `h${i}`, name: `é ${i}` }));
    const bytes = new TextEncoder().encode(JSON.stringify(list));
    // Pieces that cut entries, and one that cuts a two-byte character.
    const cuts = [0, 50, bytes.indexOf(0xc3) + 1, 170, 300, bytes.length];
    answer = () =>
      new Response(
        new ReadableStream({
          start(controller) {
            for (let i = 1; i < cuts.length; i++)
              controller.enqueue(bytes.slice(cuts[i - 1], cuts[i]));
            controller.close();
          },
        }),
      );
    const parts: number[] = [];
    const got = await new RepositoryClient("http://h").listMods((soFar) => {
      expect(soFar).toEqual(list.slice(0, soFar.length));
      parts.push(soFar.length);
    });
    expect(got).toEqual(list);
    // The first entries are handed out before the body has ended.
    expect(parts[0]).toBeGreaterThan(0);
    expect(parts[0]).toBeLessThan(5);
  });

  it("names the server and why it could not be read", async () => {
    answer = loadFailed(false);
    await expect(new RepositoryClient("http://h:5000/").listMods()).rejects.toThrow(
      new Error("Could not reach the server at http://h:5000 (Load failed)"),
    );
    answer = loadFailed(true);
    await expect(new RepositoryClient("http://h:5000/").listMods()).rejects.toThrow(
      new Error(
        "The server at http://h:5000 answered, but without a CORS header that lets this page read it.",
      ),
    );
    expect(sent.at(-1)?.init).toMatchObject({ method: "HEAD", mode: "no-cors" });
    answer = loadFailed(false);
    await expect(new RepositoryClient("https://h").listMods()).rejects.toThrow(
      new Error(
        "Could not reach the server at https://h, or could not make a secure connection to it (Load failed)",
      ),
    );
    answer = loadFailed("cors");
    await expect(new RepositoryClient("http://h:5000/").listMods()).rejects.toThrow(
      new Error(
        "The connection to the server at http://h:5000 broke off before its answer was complete.",
      ),
    );
    answer = loadFailed("redirect");
    await expect(new RepositoryClient("http://h:5000/").listMods()).rejects.toThrow(
      new Error(
        "The server at http://h:5000 answered with a redirect that leads to no answer (a redirect loop, too many redirects, or a target out of reach).",
      ),
    );
  });

  it.each(["127.0.0.1:5001", "localhost:5001", "ftp://h", "", "/api"])(
    "sends nothing to %j, which is not a web address",
    async (address) => {
      const said = `The server address "${address}" is not a web address: it must begin with http:// or https://.`;
      await expect(new RepositoryClient(address).listMods()).rejects.toThrow(new Error(said));
      await expect(
        new RepositoryClient(address).uploadMod(new File([], "f"), "n", "v"),
      ).rejects.toThrow(new Error(said));
      expect(sent).toEqual([]);
    },
  );

  it("refuses an entry whose shown texts pass 4,096 characters, before it is laid out", async () => {
    const bounds =
      "The server's mod list has an entry past the page's bounds: each entry at most 1 MiB, each name, version, hash and file name at most 4,096 characters.";
    const long = "n".repeat(4097);
    for (const field of ["name", "version", "hash", "fileName"]) {
      answer = () => json([entry, { ...entry, [field]: long }]);
      await expect(new RepositoryClient("http://h").listMods()).rejects.toThrow(new Error(bounds));
    }
    // An entry past 1 MiB is refused while it arrives; fields of 4,096 characters are shown.
    answer = () => json([{ ...entry, other: "x".repeat(1024 * 1024) }]);
    await expect(new RepositoryClient("http://h").listMods()).rejects.toThrow(new Error(bounds));
    const longest = { ...entry, name: "n".repeat(4096), other: [long, long] };
    answer = () => json([longest]);
    await expect(new RepositoryClient("http://h").listMods()).resolves.toEqual([longest]);
  });

  const tooLarge =
    "The server's mod list is too large: the page shows at most 250,000 mods and 64 MiB.";
  it.each([
    ["250,001 entries", () => json(Array.from({ length: 250_001 }, () => ({})))],
    ["an announced length past 64 MiB", () => streamed([[0x5b]], String(64 * 1024 * 1024 + 1))],
  ])("stops at %s", async (_, make) => {
    answer = make;
    await expect(new RepositoryClient("http://h").listMods()).rejects.toThrow(new Error(tooLarge));
  });

  it("stops at an endless text as an entry past the bounds", async () => {
    answer = () =>
      new Response(
        new ReadableStream<Uint8Array>({
          start(controller) {
            controller.enqueue(new TextEncoder().encode('["'));
          },
          pull(controller) {
            controller.enqueue(new Uint8Array(1024 * 1024).fill(0x78));
          },
        }),
      );
    await expect(new RepositoryClient("http://h").listMods()).rejects.toThrow(
      /^The server's mod list has an entry past the page's bounds/,
    );
  });

  it("fails when a minute brings less than 16 KiB, however often a byte comes", async () => {
    vi.useFakeTimers();
    try {
      answer = (init) => dripping(init, 30_000);
      const listing = new RepositoryClient("http://h").listMods();
      let ended = false;
      const failed = expect(listing.finally(() => (ended = true))).rejects.toThrow(
        new Error("The server's mod list stopped arriving: less than 16 KiB came in 60 s."),
      );
      await vi.advanceTimersByTimeAsync(59_000);
      expect(ended).toBe(false);
      await vi.advanceTimersByTimeAsync(2_000);
      await failed;
    } finally {
      vi.useRealTimers();
    }
  });

  it("fails when nothing arrives for 60 s, and ends quietly when its signal aborts", async () => {
    vi.useFakeTimers();
    try {
      for (const make of [never, stalledBody]) {
        answer = make;
        const listing = new RepositoryClient("http://h").listMods();
        const failed = expect(listing).rejects.toThrow(
          new Error("The server's mod list stopped arriving: nothing came for 60 s."),
        );
        await vi.advanceTimersByTimeAsync(59_999);
        await vi.advanceTimersByTimeAsync(1);
        await failed;
      }
      answer = never;
      const left = new AbortController();
      const listing = new RepositoryClient("http://h").listMods(undefined, left.signal);
      left.abort();
      await expect(listing).rejects.toThrow(expect.objectContaining({ name: "AbortError" }));
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("uploadMod", () => {
  const file = new File([new Uint8Array([1, 2, 3])], "Cool-Mod_1.2.zip", {
    type: "application/zip",
  });

  it("sends file, name and version in that order and tells new from known", async () => {
    answer = () => json(entry, 201, "Created");
    const client = new RepositoryClient("http://h/");
    await expect(client.uploadMod(file, "Cool Mod", "1.2")).resolves.toEqual({
      entry,
      isNew: true,
    });
    const { url, init } = sent[0]!;
    expect(url).toBe("http://h/api/mods");
    expect(init?.method).toBe("POST");
    expect(init?.headers).toBeUndefined();
    const form = init?.body as FormData;
    expect([...form.keys()]).toEqual(["file", "name", "version"]);
    expect((form.get("file") as File).name).toBe("Cool-Mod_1.2.zip");
    expect([form.get("name"), form.get("version")]).toEqual(["Cool Mod", "1.2"]);

    answer = () => json(entry, 200);
    await expect(client.uploadMod(file, "Other", "2")).resolves.toEqual({ entry, isNew: false });
  });

  it.each([
    ["a JSON error text", () => json({ error: "Too big" }, 413, "Payload Too Large"), "Too big"],
    [
      "an empty error text",
      () => json({ error: "" }, 400, "Bad Request"),
      "Upload failed: Bad Request",
    ],
    [
      "an error that is not text",
      () => json({ error: 7 }, 400, "Bad Request"),
      "Upload failed: Bad Request",
    ],
    [
      "a body that is not JSON",
      () => new Response("oops", { status: 500, statusText: "Internal Server Error" }),
      "Upload failed: Internal Server Error",
    ],
    ["a 2xx other than 200 and 201", () => json(entry, 202, "Accepted"), "Upload failed: Accepted"],
    ["a status without a reason phrase", () => json(null, 500, ""), "Upload failed: HTTP 500"],
    [
      "a success that is not JSON",
      () => new Response("<html>proxy login</html>", { status: 200 }),
      "The server's upload answer is not JSON.",
    ],
    [
      "a request that cannot be made",
      loadFailed(false),
      "Network error during upload: Could not reach the server at http://h (Load failed)",
    ],
    [
      "a server that grants the page nothing",
      loadFailed(true),
      "Network error during upload: The server at http://h answered, but without a CORS header that lets this page read it.",
    ],
    [
      "an answer that is not an entry",
      () => json([entry], 201),
      "The server's upload answer is not a mod entry.",
    ],
  ])("fails on %s", async (_, make, message) => {
    answer = make;
    await expect(new RepositoryClient("http://h").uploadMod(file, "n", "v")).rejects.toThrow(
      new Error(message),
    );
  });

  it.each([
    [
      "began and then stopped",
      (init?: RequestInit) => dripping(init, 3_600_000, "{"),
      "The upload was stopped: the server's answer began, then nothing more came for 60 s. The file may already be on the server.",
    ],
    [
      "drips",
      (init?: RequestInit) => dripping(init, 20_000, "{"),
      "The upload was stopped: the server's answer came too slowly, less than 16 KiB in 60 s. The file may already be on the server.",
    ],
  ])("never says nothing came back when the answer %s", async (_, make, message) => {
    vi.useFakeTimers();
    try {
      answer = make;
      const upload = new RepositoryClient("http://h").uploadMod(file, "n", "v");
      const failed = expect(upload).rejects.toThrow(new Error(message));
      await vi.advanceTimersByTimeAsync(61_000);
      await failed;
    } finally {
      vi.useRealTimers();
    }
  });

  it("fails when nothing comes back for 60 s after the file could have gone out", async () => {
    vi.useFakeTimers();
    try {
      // 1 MiB at 128 KiB/s: 8 s more.
      const big = new File([new Uint8Array(1024 * 1024)], "big.zip");
      answer = never;
      const upload = new RepositoryClient("http://h").uploadMod(big, "n", "v");
      let ended = false;
      const failed = expect(upload.finally(() => (ended = true))).rejects.toThrow(
        new Error(
          "The upload was stopped: the server sent nothing back for 60 s. The file may already be on the server.",
        ),
      );
      await vi.advanceTimersByTimeAsync(67_999);
      expect(ended).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      await failed;
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("downloadMod", () => {
  it("reports the share after each chunk, capped below the end", async () => {
    answer = () => streamed([[1], [2, 3], [4, 5, 6, 7, 8]], "8");
    const seen: number[] = [];
    const bytes = await new RepositoryClient("http://h").downloadMod("ab", (p) => seen.push(p));
    expect([...bytes]).toEqual([1, 2, 3, 4, 5, 6, 7, 8]);
    expect(seen).toEqual([13, 38, 99]); // 12.5 rounds up; 100 is capped
  });

  it.each([
    ["missing", undefined],
    ["zero", "0"],
    ["not a number", "12abc"],
  ])("reads the body whole when the length is %s", async (_, length) => {
    answer = () => streamed([[1, 2], [3]], length);
    const seen: number[] = [];
    const bytes = await new RepositoryClient("http://h").downloadMod("ab", (p) => seen.push(p));
    expect([...bytes]).toEqual([1, 2, 3]);
    expect(seen).toEqual([]);
  });

  it("keeps bytes beyond the announced length", async () => {
    answer = () =>
      streamed(
        [
          [1, 2],
          [3, 4],
        ],
        "2",
      );
    const seen: number[] = [];
    const bytes = await new RepositoryClient("http://h").downloadMod("ab", (p) => seen.push(p));
    expect([...bytes]).toEqual([1, 2, 3, 4]);
    expect(seen).toEqual([99, 99]);
  });

  it("fails with ModNotFoundError on 404 and the status text otherwise", async () => {
    answer = () => new Response("", { status: 404, statusText: "Not Found" });
    const error = await new RepositoryClient("http://h")
      .downloadMod("0123456789abcdef0123")
      .catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ModNotFoundError);
    expect(error).toMatchObject({
      name: "ModNotFoundError",
      message: "Mod not found on server (hash: 0123456789ab…)",
    });
    expect(new ModNotFoundError("a/b").message).toBe("Mod not found on server (hash: a/b…)");
    expect(sent[0]?.url).toBe("http://h/api/mods/0123456789abcdef0123");

    answer = () => new Response("", { status: 500, statusText: "Internal Server Error" });
    await expect(new RepositoryClient("http://h").downloadMod("ab")).rejects.toThrow(
      new Error("Failed to download mod: Internal Server Error"),
    );
  });
});

describe("deleteMod", () => {
  it.each([
    [204, "No Content"],
    [404, "Not Found"],
  ])("ends quietly on %i", async (status, statusText) => {
    answer = () => new Response(null, { status, statusText });
    await expect(new RepositoryClient("http://h/").deleteMod("a/b")).resolves.toBeUndefined();
    expect(sent[0]).toMatchObject({ url: "http://h/api/mods/a%2Fb", init: { method: "DELETE" } });
  });

  it("fails on any other status", async () => {
    answer = () => new Response(null, { status: 403, statusText: "Forbidden" });
    await expect(new RepositoryClient("http://h").deleteMod("ab")).rejects.toThrow(
      new Error("Delete failed: Forbidden"),
    );
  });
});
