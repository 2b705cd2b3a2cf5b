import { outside } from "../../components/textParts";

// The Config screen's own texts. The messages and the progress line are text parts: the
// outside texts in them (names, versions, paths, failure texts) are shown marked and isolated.
export const configTexts = {
  title: "🗂️ Config Import / Export",

  exportHeading: "Export Config",
  exportExplanation:
    "Export your active profile's mod list as a JSON file. Share it with friends so they can replicate your exact setup.",
  activeProfile: "Active profile: ",
  activeProfileCount: (n: number) => ` (${n} mods)`,
  noActiveProfileSelected: "No active profile selected.",
  exportButton: "⬇ Export Config",
  exportingButton: "Exporting…",
  noActiveProfileToExport: ["❌ No active profile to export."],
  exporting: (name: string) => `Exporting profile "${name}"…`,
  exported: (path: string) => ["✅ Config exported to: ", outside(path)],
  exportedLine: (name: string, path: string) => `✅ Profile "${name}" exported to ${path}.`,
  exportCancelled: "Export cancelled.",
  exportCancelledMessage: ["Export cancelled."],
  exportFailed: (text: string) => ["❌ ", outside(text)],
  exportFailedLine: (text: string) => `❌ Export failed: ${text}`,
  exportFallback: "Export failed.",

  importHeading: "Import Config",
  importExplanation:
    "Import a JSON config file to create a new profile. All required mods will be automatically downloaded and installed from the backend.",
  backend: "Backend: ",
  importButton: "⬆ Import Config",
  importingButton: "Importing…",
  starting: "Starting profile import…",
  importCancelled: "Import cancelled.",
  importCancelledMessage: ["Import cancelled."],
  reading: (path: string) => `Reading config file: ${path}`,
  invalidFormat: "Invalid config file format.",
  saving: ["Saving profile…"],
  notLocated: "Failed to locate the imported profile in the updated state.",
  created: (name: string, n: number) => `Profile "${name}" created. Processing ${n} mod(s)…`,
  importedNoMods: (name: string) => [`✅ Profile "`, outside(name), `" imported with no mods.`],
  processing: (i: number, n: number, name: string, version: string) => [
    `Processing mod ${i} of ${n}: `,
    outside(name),
    " v",
    outside(version),
    "…",
  ],
  skipped: (name: string, version: string) =>
    `⏭️ ${name} v${version} — already installed, skipped.`,
  downloading: (name: string, version: string, i: number, n: number) =>
    `Downloading ${name} v${version}… (${i}/${n})`,
  downloadProgress: (name: string, version: string, pct: number, i: number, n: number) => [
    "Downloading ",
    outside(name),
    " v",
    outside(version),
    `… ${pct}% (${i}/${n})`,
  ],
  downloaded: (name: string, version: string) => `✅ ${name} v${version} downloaded and installed.`,
  modFailed: (name: string, version: string, text: string) =>
    `❌ ${name} v${version} failed: ${text}`,
  summaryImported: (name: string) => [`✅ Profile "`, outside(name), `" imported.`],
  summaryDownloaded: (n: number) => ` ${n} mod(s) downloaded.`,
  summarySkipped: (n: number) => ` ${n} already installed.`,
  summaryFailed: (n: number) => ` ⚠️ ${n} mod(s) could not be installed.`,
  importFailed: (text: string) => ["❌ ", outside(text)],
  importFailedLine: (text: string) => `❌ Import failed: ${text}`,
  importFallback: "Import failed.",

  jsonFilterName: "JSON Config",
  jsonExtension: "json",
  exportPathEnding: "_mods.json",

  rowDownloaded: "✅",
  rowSkipped: "⏭️",
  rowError: "⚠️",
  rowMod: (name: string, version: string) => `${name} v${version}`,
  rowDash: " — ",
  rowAlreadyInstalled: " — already installed",
} as const;
