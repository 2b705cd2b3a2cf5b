// The repository client's failure texts. {status} is the answer's reason phrase, or "HTTP" and
// its code when the server sent none (as HTTP/2 never does).
export const repositoryTexts = {
  listFailed: (status: string) => `Failed to list mods: ${status}`,
  listNotMods: "The server's mod list is not a list of mods.",
  listTooLarge: (mods: string, mib: number) =>
    `The server's mod list is too large: the page shows at most ${mods} mods and ${mib} MiB.`,
  listStalled: (seconds: number) =>
    `The server's mod list stopped arriving: nothing came for ${seconds} s.`,
  uploadNetwork: (reason: string) => `Network error during upload: ${reason}`,
  uploadFailed: (status: string) => `Upload failed: ${status}`,
  uploadNotEntry: "The server's upload answer is not a mod entry.",
  uploadNotJson: "The server's upload answer is not JSON.",
  uploadStalled: (seconds: number) =>
    `The upload was stopped: the server sent nothing back for ${seconds} s.`,
  downloadFailed: (status: string) => `Failed to download mod: ${status}`,
  modNotFound: (hash12: string) => `Mod not found on server (hash: ${hash12}…)`,
  deleteFailed: (status: string) => `Delete failed: ${status}`,
  statusCode: (code: number) => `HTTP ${code}`,
  notGranted: (origin: string) =>
    `The server at ${origin} answered, but without a CORS header that lets this page read it.`,
  unreachable: (origin: string, said: string) =>
    `Could not reach the server at ${origin} (${said})`,
} as const;
