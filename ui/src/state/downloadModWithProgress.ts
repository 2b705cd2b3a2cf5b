import { invoke, listen } from "../native/bridge";
import type { AppState, DownloadProgress, ModRef } from "../native/records";

type ProgressHandler = (progress: DownloadProgress) => void;

// Every running download has its own handler here, and all of them share one native
// subscription: the native side delivers each event once per native subscription, so one
// per download would cost n² deliveries when n downloads run at once. The native
// subscription outlives the last download by a moment, so downloads that follow one another
// (an import) do not pay two more round trips each; events meanwhile reach no handler.
export const NATIVE_LINGER_MS = 250;

const handlers = new Set<ProgressHandler>();
let shared: Promise<() => Promise<unknown>> | null = null;
let lingering: ReturnType<typeof setTimeout> | null = null;

function dropNative(): void {
  lingering = null;
  const native = shared;
  if (!native || handlers.size > 0) return;
  shared = null;
  // The native side is told without waiting.
  native.then((unlisten) => unlisten()).catch(() => undefined);
}

// Resolves once the native subscription is registered, with the handler's own removal,
// which takes effect at once.
async function subscribe(handler: ProgressHandler): Promise<() => void> {
  handlers.add(handler);
  if (lingering !== null) {
    clearTimeout(lingering);
    lingering = null;
  }
  const native = (shared ??= listen<DownloadProgress>("download-progress", (event) => {
    for (const h of handlers) h(event.payload);
  }));
  try {
    await native;
  } catch (failure) {
    handlers.delete(handler);
    if (shared === native) shared = null;
    throw failure;
  }
  return () => {
    if (!handlers.delete(handler) || handlers.size > 0 || shared !== native) return;
    if (lingering !== null) clearTimeout(lingering);
    lingering = setTimeout(dropNative, NATIVE_LINGER_MS);
  };
}

// Downloads a mod into a profile, passing on the progress events of its own hash. The
// subscription is in place before the download starts and dropped as soon as it ends.
export async function downloadModWithProgress(
  profileId: string,
  url: string,
  fileName: string,
  modRef: ModRef,
  onProgress?: (pct: number) => void,
): Promise<AppState> {
  const hash = modRef.hash;
  const unsubscribe = await subscribe((progress) => {
    if (progress.hash === hash) onProgress?.(progress.pct);
  });
  try {
    return await invoke("download_mod_to_profile", { profileId, url, fileName, modRef });
  } finally {
    unsubscribe();
  }
}
