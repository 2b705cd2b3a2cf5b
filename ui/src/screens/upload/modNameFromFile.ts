// The mod name offered for a chosen file: its own name without the last extension, with
// every "-" and "_" made a space ("Cool-Mod_1.2.zip" gives "Cool Mod 1.2").
export function modNameFromFile(fileName: string): string {
  return fileName.replace(/\.[^.]+$/, "").replace(/[-_]/g, " ");
}
