import { invoke, listen } from "../native/bridge";
import type { AppState, DownloadProgress, ModRef } from "../native/records";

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
  const unlisten = await listen<DownloadProgress>("download-progress", (event) => {
    if (event.payload.hash === hash) onProgress?.(event.payload.pct);
  });
  try {
    return await invoke("download_mod_to_profile", { profileId, url, fileName, modRef });
  } finally {
    // The handler goes at once; the native side is told without waiting.
    unlisten().catch(() => undefined);
  }
}
