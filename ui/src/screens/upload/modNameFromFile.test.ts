import { expect, it } from "vitest";
import { modNameFromFile } from "./modNameFromFile";

it.each([
  ["Cool-Mod_1.2.zip", "Cool Mod 1.2"],
  ["README", "README"],
  ["a.tar.gz", "a.tar"],
  ["ends.", "ends."],
  ["x..", "x.."],
  ["__init__.dll", "  init  "],
  [".hidden", ""],
])("%j offers %j", (fileName, name) => {
  expect(modNameFromFile(fileName)).toBe(name);
});
