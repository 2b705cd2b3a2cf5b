// The repository client's failure texts. {status} is the answer's reason phrase, or "HTTP" and
// its code when the server sent none (as HTTP/2 never does).
export const repositoryTexts = {
  listFailed: (status: string) => `Failed to list mods: ${status}`,
  listNotMods: "The server's mod list is not a list of mods.",
  listTooLarge: (mods: string, mib: number) =>
    `The server's mod list is too large: the page shows at most ${mods} mods and ${mib} MiB.`,
  listStalled: (seconds: number) =>
    `The server's mod list stopped arriving: nothing came for ${seconds} s.`,
  listTooSlow: (kib: number, seconds: number) =>
    `The server's mod list stopped arriving: less than ${kib} KiB came in ${seconds} s.`,
  listEntryTooLong: (entryMib: number, chars: string) =>
    `The server's mod list has an entry past the page's bounds: each entry at most ${entryMib} MiB, each name, version, hash and file name at most ${chars} characters.`,
  notWebAddress: (address: string) =>
    `The server address "${address}" is not a web address: it must begin with http:// or https://.`,
  uploadNetwork: (reason: string) => `Network error during upload: ${reason}`,
  uploadFailed: (status: string) => `Upload failed: ${status}`,
  uploadNotEntry: "The server's upload answer is not a mod entry.",
  uploadNotJson: "The server's upload answer is not JSON.",
  // The server may have stored the file before its answer stopped: sending it again then meets
  // the duplicate answer.
  uploadStalled: (seconds: number) =>
    `The upload was stopped: the server sent nothing back for ${seconds} s. The file may already be on the server.`,
  uploadAnswerStalled: (seconds: number) =>
    `The upload was stopped: the server's answer began, then nothing more came for ${seconds} s. The file may already be on the server.`,
  uploadAnswerTooSlow: (kib: number, seconds: number) =>
    `The upload was stopped: the server's answer came too slowly, less than ${kib} KiB in ${seconds} s. The file may already be on the server.`,
  downloadFailed: (status: string) => `Failed to download mod: ${status}`,
  modNotFound: (hash12: string) => `Mod not found on server (hash: ${hash12}…)`,
  deleteFailed: (status: string) => `Delete failed: ${status}`,
  statusCode: (code: number) => `HTTP ${code}`,
  brokeOff: (origin: string) =>
    `The connection to the server at ${origin} broke off before its answer was complete.`,
  redirectsFailed: (origin: string) =>
    `The server at ${origin} answered with a redirect that leads to no answer (a redirect loop, too many redirects, or a target out of reach).`,
  notGranted: (origin: string) =>
    `The server at ${origin} answered, but without a CORS header that lets this page read it.`,
  unreachable: (origin: string, said: string) =>
    `Could not reach the server at ${origin} (${said})`,
  // The web view says the same for a TLS failure (an untrusted certificate, no TLS at all).
  unreachableSecure: (origin: string, said: string) =>
    `Could not reach the server at ${origin}, or could not make a secure connection to it (${said})`,
} as const;
