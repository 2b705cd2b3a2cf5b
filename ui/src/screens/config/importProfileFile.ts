import { plainText, type TextParts } from "../../components/textParts";
import type { ModRef, Profile } from "../../native/records";
import type { RepositoryClient } from "../../repository";
import type { ImportedProfile } from "../../state/appStateStore";
import { failureText } from "../failureText";
import type { ConfigPageProps } from "../props";
import { downloadFileName } from "./downloadFileName";
import { JSON_FILTERS } from "./exportProfile";
import { importedProfile } from "./importedProfile";
import { importSummary, type ImportRow } from "./importSummary";
import { configTexts as t } from "./texts";

export interface ImportView {
  setImporting(importing: boolean): void;
  setMessage(message: TextParts | null): void;
  setProgress(progress: TextParts | null): void;
  setResults(rows: ImportRow[] | null): void;
}

export type ImportDeps = Pick<
  ConfigPageProps,
  | "profiles"
  | "onImportProfile"
  | "onDownloadAndInstall"
  | "onOpenFileDialog"
  | "onReadConfigFile"
  | "onIsModFilePresent"
  | "onLog"
> & { client: RepositoryClient };

// Reads a profile file chosen by the user, saves it as a new profile and fetches its mods
// from the repository server one after another. It runs to its end when the screen goes.
export async function importProfileFile(deps: ImportDeps, view: ImportView): Promise<void> {
  const { onLog } = deps;
  view.setImporting(true);
  view.setMessage(null);
  view.setProgress(null);
  view.setResults(null);
  onLog(t.starting);
  try {
    const answer = await deps.onOpenFileDialog({ filters: JSON_FILTERS, multiple: false });
    const path = Array.isArray(answer) ? (answer[0] ?? null) : answer;
    if (path === null) {
      view.setMessage(t.importCancelledMessage);
      onLog(t.importCancelled);
      return;
    }
    onLog(t.reading(path));
    const text = await deps.onReadConfigFile(path);
    const parsed = JSON.parse(text) as ImportedProfile;
    // A file holding null fails here with the script engine's own message.
    if (!parsed.name || !Array.isArray(parsed.mods)) throw new Error(t.invalidFormat);

    const known = new Set(deps.profiles.map((p) => p.id));
    view.setProgress(t.saving);
    const state = await deps.onImportProfile(parsed);
    const profile = importedProfile(known, state);
    if (!profile) throw new Error(t.notLocated);

    onLog(t.created(profile.name, profile.mods.length));
    if (profile.mods.length === 0) {
      view.setMessage(t.importedNoMods(profile.name));
      return;
    }
    const rows = await fetchMods(deps, profile, view);
    const summary = importSummary(profile.name, rows);
    view.setMessage(summary);
    view.setResults(rows);
    onLog(plainText(summary));
  } catch (failure) {
    const text = failureText(failure, t.importFallback);
    view.setMessage(t.importFailed(text));
    onLog(t.importFailedLine(text));
  } finally {
    view.setImporting(false);
    view.setProgress(null);
  }
}

// Each mod in list order: skipped when its file is there with the expected digest, else
// downloaded; a failed download becomes an error row and the next mod goes on.
async function fetchMods(deps: ImportDeps, profile: Profile, view: ImportView) {
  const { onLog } = deps;
  const rows: ImportRow[] = [];
  const n = profile.mods.length;
  for (const [index, mod] of profile.mods.entries()) {
    const i = index + 1;
    const { name, version } = mod;
    view.setProgress(t.processing(i, n, name, version));
    const present = await deps.onIsModFilePresent(profile.id, mod.file_name, mod.hash);
    if (present) {
      rows.push({ name, version, status: "skipped" });
      onLog(t.skipped(name, version));
      continue;
    }
    onLog(t.downloading(name, version, i, n));
    try {
      await downloadMod(deps, profile.id, mod, (pct) =>
        view.setProgress(t.downloadProgress(name, version, pct, i, n)),
      );
      rows.push({ name, version, status: "downloaded" });
      onLog(t.downloaded(name, version));
    } catch (failure) {
      const text = failureText(failure);
      rows.push({ name, version, status: "error", error: text });
      onLog(t.modFailed(name, version, text));
    }
  }
  return rows;
}

function downloadMod(
  deps: ImportDeps,
  profileId: string,
  mod: ModRef,
  onProgress: (pct: number) => void,
): Promise<void> {
  const url = deps.client.getDownloadUrl(mod.hash);
  return deps.onDownloadAndInstall(
    profileId,
    url,
    downloadFileName(mod.file_name),
    mod,
    onProgress,
  );
}
