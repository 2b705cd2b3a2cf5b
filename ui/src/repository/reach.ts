// Why a request that the web view could not make failed, as far as the page can tell. The web
// view says only "Load failed", for a server that cannot be reached, for one that answered
// without granting this page (CORS), for a connection that broke off and for redirects that
// never end. Second looks at the same address (HEAD requests) tell them apart: one that this
// page may read coming back means the server grants the page, so the first request broke off;
// a no-cors one, whose answer the page may not read but which does come back, means the
// server answers without granting; a redirect answer to one that does not follow redirects
// means the redirects were what failed. A TLS failure looks like a server out of reach to every
// look, so for an https address the text names both.
import { repositoryTexts as t } from "./texts";

// How long each second look waits for any answer.
const PROBE_MS = 10_000;

function originOf(url: string): string {
  try {
    return new URL(url).origin;
  } catch {
    return url;
  }
}

// Whether a HEAD request of `init` to `url` comes back at all, as `accept` judges it.
async function answers(
  url: string,
  init: RequestInit,
  accept: (response: Response) => boolean = () => true,
): Promise<boolean> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), PROBE_MS);
  try {
    const response = await fetch(url, {
      ...init,
      method: "HEAD",
      cache: "no-store",
      signal: controller.signal,
    });
    return accept(response);
  } catch {
    return false;
  } finally {
    clearTimeout(timer);
    controller.abort();
  }
}

async function reachFailure(url: string, failure: unknown): Promise<string> {
  const origin = originOf(url);
  if (await answers(url, {})) return t.brokeOff(origin);
  if (await answers(url, { mode: "no-cors" })) return t.notGranted(origin);
  const redirect = (response: Response) => response.type === "opaqueredirect";
  if (await answers(url, { redirect: "manual" }, redirect)) return t.redirectsFailed(origin);
  const said = failure instanceof Error ? failure.message : String(failure);
  return origin.startsWith("https:")
    ? t.unreachableSecure(origin, said)
    : t.unreachable(origin, said);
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
