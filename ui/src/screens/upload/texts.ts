// The Upload Mod screen's own texts.
export const uploadTexts = {
  title: "⬆️ Upload Mod",
  fileLabel: "Mod File (.zip / .jar / .dll)",
  accept: ".zip,.jar,.dll",
  // After the chosen file's own name.
  chosenFileSize: (size: string) => ` (${size})`,
  nameLabel: "Mod Name",
  namePlaceholder: "e.g. Stardew Valley Expanded",
  versionLabel: "Version",
  versionPlaceholder: "e.g. 1.14.23",
  error: (message: string) => `❌ ${message}`,
  duplicate: "⚠️ Mod already exists on server (same hash — not re-uploaded).",
  success: "✅ Upload successful!",
  hashLine: (hash: string) => `SHA-256: ${hash}`,
  uploadAnother: "⬆️ Upload Another",
  upload: "Upload Mod",
  uploading: "Uploading…",
  nameRequired: "Mod name is required.",
  versionRequired: "Version is required.",
  uploadFailed: "Upload failed.",

  logUploading: (name: string, version: string, fileName: string) =>
    `Uploading ${name} v${version} (${fileName})…`,
  logUploaded: (name: string, version: string, hash: string) =>
    `✅ Uploaded ${name} v${version}. SHA-256: ${hash}`,
  logDuplicate: (name: string, version: string) =>
    `⚠️ ${name} v${version} already exists on server (duplicate hash).`,
  logFailed: (message: string) => `❌ Upload failed: ${message}`,
} as const;
