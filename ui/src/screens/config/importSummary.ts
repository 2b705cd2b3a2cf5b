import type { TextParts } from "../../components/textParts";
import { configTexts as t } from "./texts";

import type { ImportRow } from "../../state/appStateStore";

export type { ImportRow };
export type ImportStatus = ImportRow["status"];

// The closing message of an import: each count is named only when it is above zero.
export function importSummary(profileName: string, rows: readonly ImportRow[]): TextParts {
  const count = (status: ImportStatus) => rows.filter((r) => r.status === status).length;
  const downloaded = count("downloaded");
  const skipped = count("skipped");
  const failed = count("error");
  return [
    ...t.summaryImported(profileName),
    (downloaded > 0 ? t.summaryDownloaded(downloaded) : "") +
      (skipped > 0 ? t.summarySkipped(skipped) : "") +
      (failed > 0 ? t.summaryFailed(failed) : ""),
  ];
}
