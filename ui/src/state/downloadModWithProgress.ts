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

// Runs `send` with the progress events of `hash` passed on to `onProgress`. The subscription
// is in place before `send` starts and dropped as soon as it ends.
export async function withDownloadProgress<T>(
  hash: string,
  onProgress: ((pct: number) => void) | undefined,
  send: () => Promise<T>,
): Promise<T> {
  const unsubscribe = await subscribe((progress) => {
    if (progress.hash === hash) onProgress?.(progress.pct);
  });
  try {
    return await send();
  } finally {
    unsubscribe();
  }
}

// Downloads a mod into a profile, passing on the progress events of its own hash.
export function downloadModWithProgress(
  profileId: string,
  url: string,
  fileName: string,
  modRef: ModRef,
  onProgress?: (pct: number) => void,
): Promise<AppState> {
  return withDownloadProgress(modRef.hash, onProgress, () =>
    invoke("download_mod_to_profile", { profileId, url, fileName, modRef }),
  );
}

// The hash that the loader's installer download reports its progress under.
export const SMAPI_PROGRESS_HASH = "smapi";

// Downloads the loader's installer archive from `url` and installs it into the game folder.
export async function installSmapiWithProgress(
  url: string,
  onProgress?: (pct: number) => void,
): Promise<void> {
  await withDownloadProgress(SMAPI_PROGRESS_HASH, onProgress, () =>
    invoke("download_and_install_smapi", { url }),
  );
}
