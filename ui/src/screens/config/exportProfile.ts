import type { TextParts } from "../../components/textParts";
import type { Profile } from "../../native/records";
import { failureText } from "../failureText";
import type { ConfigPageProps } from "../props";
import { defaultExportPath } from "./exportPath";
import { configTexts as t } from "./texts";

export interface ExportView {
  setExporting(exporting: boolean): void;
  setMessage(message: TextParts | null): void;
}

export type ExportDeps = Pick<
  ConfigPageProps,
  "onExportProfileConfig" | "onSaveFileDialog" | "onWriteConfigFile" | "onLog"
>;

export const JSON_FILTERS = [{ name: t.jsonFilterName, extensions: [t.jsonExtension] }];

// Writes the active profile's file where the user chooses.
export async function exportProfile(
  profile: Profile | null,
  deps: ExportDeps,
  view: ExportView,
): Promise<void> {
  const { onLog } = deps;
  if (!profile) {
    view.setMessage(t.noActiveProfileToExport);
    return;
  }
  view.setExporting(true);
  view.setMessage(null);
  onLog(t.exporting(profile.name));
  try {
    const content = await deps.onExportProfileConfig(profile.id);
    const path = await deps.onSaveFileDialog({
      defaultPath: defaultExportPath(profile.name),
      filters: JSON_FILTERS,
    });
    if (path === null) {
      view.setMessage(t.exportCancelledMessage);
      onLog(t.exportCancelled);
      return;
    }
    await deps.onWriteConfigFile(path, content);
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
