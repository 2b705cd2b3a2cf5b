import { describe, expect, it } from "vitest";
import { isVersionTag, releaseTexts, versionFromReleaseBody } from "./latestRelease";

describe("versionFromReleaseBody", () => {
  const versions: [string, string][] = [
    ['{"tag_name":"4.1.10"}', "4.1.10"],
    ['{"tag_name":"v4.1.10","name":"x"}', "4.1.10"],
    ['{"tag_name":"4.2.0-beta.3+build.7"}', "4.2.0-beta.3+build.7"],
    ['{"tag_name":null}', ""],
    ["{}", ""],
    ["[1,2]", ""],
    ["42", ""],
    ['"4.1.10"', ""],
  ];
  it.each(versions)("%s names %j", (body, version) => {
    expect(versionFromReleaseBody(body)).toBe(version);
  });

  it("cannot read a body that is not JSON, the value null or a tag of another kind", () => {
    expect(() => versionFromReleaseBody("<html>rate limited</html>")).toThrow(SyntaxError);
    expect(() => versionFromReleaseBody("")).toThrow(SyntaxError);
    expect(() => versionFromReleaseBody(" null ")).toThrow(releaseTexts.nullAnswer);
    expect(() => versionFromReleaseBody('{"tag_name":4}')).toThrow(releaseTexts.tagNotText);
  });
});

describe("version tags", () => {
  const tags: [string, boolean][] = [
    ["4", true],
    ["v4.1.10", true],
    ["4.1.10-beta", true],
    ["4.1.10-rc.2", true],
    ["4.1.10-alpha.20240101+sha.5114f85", true],
    ["1." + "1".repeat(62), true], // 64 characters
    ["1." + "1".repeat(63), false], // 65
    ["", false],
    ["v", false],
    ["vv4", false],
    ["V4", false],
    ["4.", false],
    [".4", false],
    ["4..1", false],
    ["4.1-", false],
    ["4.1 beta", false],
    ["../../../../evil/x?y=1#z", false],
    ["4.1/../../x", false],
    ["4.1%2F..", false],
    ["4.1\n", false],
    ["4".repeat(200_000), false],
  ];
  it.each(tags)("%j is a version tag: %s", (tag, expected) => {
    expect(isVersionTag(tag)).toBe(expected);
  });

  it("a tag that is no version cannot be read", () => {
    for (const tag of ["", "vv4", "../../../../evil/x?y=1#z", "4".repeat(200_000)]) {
      expect(() => versionFromReleaseBody(JSON.stringify({ tag_name: tag }))).toThrow(
        releaseTexts.tagNotVersion,
      );
    }
  });
});
