import { configTexts as t } from "./texts";

// The file name the save dialog proposes for a profile: every run of white space in the name
// (Unicode's White_Space, so tabs, line breaks and the wide spaces too) becomes one "_".
export function defaultExportPath(profileName: string): string {
  return profileName.replace(/\p{White_Space}+/gu, "_") + t.exportPathEnding;
}
