// Why a request that the web view could not make failed, as far as the page can tell. The web
// view says only "Load failed" both for a server that cannot be reached and for one that
// answered without granting this page (CORS): a no-cors request, whose answer the page may
// not read but which does come back, tells the two apart.
import { repositoryTexts as t } from "./texts";

// How long the second look waits for any answer.
const PROBE_MS = 10_000;

function originOf(url: string): string {
  try {
    return new URL(url).origin;
  } catch {
    return url;
  }
}

async function reachFailure(url: string, failure: unknown): Promise<string> {
  const origin = originOf(url);
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), PROBE_MS);
  try {
    await fetch(url, { method: "HEAD", mode: "no-cors", signal: controller.signal });
    return t.notGranted(origin);
  } catch {
    const said = failure instanceof Error ? failure.message : String(failure);
    return t.unreachable(origin, said);
  } finally {
    clearTimeout(timer);
    controller.abort();
  }
}

// The web view's `fetch`, with a failure to make the request named as above (through `explain`
// when given). A request that its own signal aborted fails as it is: its caller names that.
export async function reach(
  url: string,
  init: RequestInit,
  explain: (reason: string) => string = (reason) => reason,
): Promise<Response> {
  try {
    return await fetch(url, init);
  } catch (failure) {
    if (init.signal?.aborted) throw failure;
    throw new Error(explain(await reachFailure(url, failure)));
  }
}
