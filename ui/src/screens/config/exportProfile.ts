import { invoke } from "../../native/bridge";
import { saveFileDialog } from "../../native/dialogs";
import type { Profile } from "../../native/records";
import { failureText } from "../failureText";
import type { LogFn } from "../props";
import { defaultExportPath } from "./exportPath";
import { configTexts as t } from "./texts";

export interface ExportView {
  setExporting(exporting: boolean): void;
  setMessage(message: string | null): void;
}

export const JSON_FILTERS = [{ name: t.jsonFilterName, extensions: [t.jsonExtension] }];

// Writes the active profile's file where the user chooses.
export async function exportProfile(
  profile: Profile | null,
  onLog: LogFn,
  view: ExportView,
): Promise<void> {
  if (!profile) {
    view.setMessage(t.noActiveProfileToExport);
    return;
  }
  view.setExporting(true);
  view.setMessage(null);
  onLog(t.exporting(profile.name));
  try {
    const content = await invoke("export_profile_config", { profileId: profile.id });
    const path = await saveFileDialog({
      defaultPath: defaultExportPath(profile.name),
      filters: JSON_FILTERS,
    });
    if (path === null) {
      view.setMessage(t.exportCancelled);
      onLog(t.exportCancelled);
      return;
    }
    await invoke("write_config_file", { path, content });
    view.setMessage(t.exported(path));
    onLog(t.exportedLine(profile.name, path));
  } catch (failure) {
    const text = failureText(failure, t.exportFallback);
    view.setMessage(t.exportFailed(text));
    onLog(t.exportFailedLine(text));
  } finally {
    view.setExporting(false);
  }
}
