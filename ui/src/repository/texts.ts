// The repository client's failure texts.
export const repositoryTexts = {
  listFailed: (statusText: string) => `Failed to list mods: ${statusText}`,
  listNotMods: "The server's mod list is not a list of mods.",
  uploadNetwork: "Network error during upload",
  uploadFailed: (statusText: string) => `Upload failed: ${statusText}`,
  uploadNotEntry: "The server's upload answer is not a mod entry.",
  downloadFailed: (statusText: string) => `Failed to download mod: ${statusText}`,
  modNotFound: (hash12: string) => `Mod not found on server (hash: ${hash12}…)`,
  deleteFailed: (statusText: string) => `Delete failed: ${statusText}`,
} as const;
