// HTTP requests carried out by the native side, within the page's permission.
import { invokePlugin } from "./bridge";

export interface NativeRequest {
  method?: string;
  headers?: Record<string, string>;
  body?: string;
}

export interface NativeResponse {
  ok: boolean;
  status: number;
  statusText: string;
  url: string;
  body: string;
}

interface SentAnswer {
  status: number;
  statusText: string;
  url: string;
  rid: number | null;
}

interface BodyPiece {
  data: number[];
  done: boolean;
}

function isSentAnswer(value: unknown): value is SentAnswer {
  const v = value as SentAnswer | null;
  return typeof v === "object" && v !== null && typeof v.status === "number";
}

async function readBody(rid: number, signal?: AbortSignal): Promise<string> {
  const decoder = new TextDecoder();
  let text = "";
  try {
    for (;;) {
      signal?.throwIfAborted();
      const piece = (await invokePlugin("plugin:http|fetch_read_body", { rid })) as BodyPiece;
      text += decoder.decode(Uint8Array.from(piece.data), { stream: !piece.done });
      if (piece.done) return text;
    }
  } catch (error) {
    void invokePlugin("plugin:http|fetch_cancel_body", { rid }).catch(() => undefined);
    throw error;
  }
}

// Sends the request through the native side and reads the whole body as text. Rejects with
// the native failure (a text) when the request cannot be made. When `signal` aborts, the
// native side drops the request at once (or its body), and the call rejects.
export async function nativeFetch(
  url: string,
  request: NativeRequest = {},
  signal?: AbortSignal,
): Promise<NativeResponse> {
  signal?.throwIfAborted();
  const clientConfig = {
    method: request.method ?? "GET",
    url,
    headers: Object.entries(request.headers ?? {}),
    ...(request.body !== undefined ? { data: request.body } : {}),
  };
  const rid = await invokePlugin("plugin:http|fetch", { clientConfig });
  const cancel = () =>
    void invokePlugin("plugin:http|fetch_cancel", { rid }).catch(() => undefined);
  if (signal?.aborted) cancel();
  signal?.addEventListener("abort", cancel, { once: true });
  let sent: unknown;
  try {
    sent = await invokePlugin("plugin:http|fetch_send", { rid });
  } finally {
    signal?.removeEventListener("abort", cancel);
  }
  if (!isSentAnswer(sent)) throw new Error("The native side gave no HTTP response.");
  const body = sent.rid === null ? "" : await readBody(sent.rid, signal);
  return {
    ok: sent.status >= 200 && sent.status < 300,
    status: sent.status,
    statusText: sent.statusText,
    url: sent.url,
    body,
  };
}
