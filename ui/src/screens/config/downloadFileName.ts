// A profile file lists an unpacked mod under the folder it was unpacked into: the archive's
// name followed by "_extracted". Downloading it again under the archive's name unpacks it into
// that same folder; any other listed name is downloaded as it stands.
const UNPACKED_ENDING = "_extracted";
const ARCHIVE_ENDING = /\.zip$/i;

export function downloadFileName(listedName: string): string {
  if (!listedName.endsWith(UNPACKED_ENDING)) return listedName;
  const archive = listedName.slice(0, -UNPACKED_ENDING.length);
  return ARCHIVE_ENDING.test(archive) ? archive : listedName;
}
