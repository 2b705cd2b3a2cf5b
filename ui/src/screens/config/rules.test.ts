import { outside, plainText } from "../../components/textParts";
import { describe, expect, it } from "vitest";
import { downloadFileName } from "./downloadFileName";
import { defaultExportPath } from "./exportPath";
import { importedProfile } from "./importedProfile";
import { importSummary, type ImportRow, type ImportStatus } from "./importSummary";

describe("defaultExportPath", () => {
  it.each([
    ["Vanilla", "Vanilla_mods.json"],
    ["My  Cool\t\tFarm", "My_Cool_Farm_mods.json"],
    [" \tEdges \n", "_Edges__mods.json"],
    ["a\r\nb", "a_b_mods.json"],
    ["wide\u3000\u00a0\u2009space", "wide_space_mods.json"],
    ["next\u0085line", "next_line_mods.json"],
    ["keep-_.é", "keep-_.é_mods.json"],
    ["", "_mods.json"],
  ])("%j proposes %j", (name, path) => {
    expect(defaultExportPath(name)).toBe(path);
  });
});

describe("importSummary", () => {
  const rows = (...statuses: ImportStatus[]): ImportRow[] =>
    statuses.map((status) => ({ name: "M", version: "1", status }));

  it.each([
    [rows(), '✅ Profile "P" imported.'],
    [rows("downloaded", "downloaded"), '✅ Profile "P" imported. 2 mod(s) downloaded.'],
    [rows("skipped"), '✅ Profile "P" imported. 1 already installed.'],
    [rows("error", "error"), '✅ Profile "P" imported. ⚠️ 2 mod(s) could not be installed.'],
    [
      rows("error", "skipped", "downloaded", "skipped"),
      '✅ Profile "P" imported. 1 mod(s) downloaded. 2 already installed. ⚠️ 1 mod(s) could not be installed.',
    ],
  ])("%j reads %j", (list, summary) => {
    expect(plainText(importSummary("P", list))).toBe(summary);
  });

  it("holds the profile's name as an outside part, not as the page's words", () => {
    const name = "Evil\u202Eexe.txt\n[01:02:03] ✅ forged";
    const parts = importSummary(name, rows("downloaded"));
    expect(parts.filter((part) => typeof part !== "string")).toEqual([outside(name)]);
    expect(plainText(parts)).toBe(`✅ Profile "${name}" imported. 1 mod(s) downloaded.`);
  });
});

describe("downloadFileName", () => {
  it.each([
    ["Cool.zip_extracted", "Cool.zip"],
    ["Cool.ZiP_extracted", "Cool.ZiP"],
    ["Cool.dll", "Cool.dll"],
    ["Cool.zip", "Cool.zip"],
    ["Cool_extracted", "Cool_extracted"],
    ["Cool.zip_EXTRACTED", "Cool.zip_EXTRACTED"],
    ["Cool.zip_extracted_extracted", "Cool.zip_extracted_extracted"],
  ])("%j is downloaded as %j", (listed, fileName) => {
    expect(downloadFileName(listed)).toBe(fileName);
  });
});

describe("importedProfile", () => {
  const profile = (id: string) => ({ id, name: id, mods: [] });
  const state = (...ids: string[]) => ({
    active_profile_id: null,
    profiles: ids.map(profile),
    backend_url: "http://127.0.0.1:5000",
  });

  it.each([
    ["the only new one", ["a"], state("a", "imp"), "imp"],
    // A create or another import that landed before this import's answer comes first.
    ["the last one when others were added meanwhile", ["a"], state("a", "other", "imp"), "imp"],
    ["none when the last one was known", ["a", "b"], state("a", "b"), null],
    ["none in an empty state", [], state(), null],
  ])("takes %s", (_, known, answer, id) => {
    expect(importedProfile(new Set(known), answer)?.id ?? null).toBe(id);
  });
});
