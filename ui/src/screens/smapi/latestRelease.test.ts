import { describe, expect, it } from "vitest";
import { releaseTexts, versionFromReleaseBody } from "./latestRelease";

describe("versionFromReleaseBody", () => {
  const versions: [string, string][] = [
    ['{"tag_name":"4.1.10"}', "4.1.10"],
    ['{"tag_name":"v4.1.10","name":"x"}', "4.1.10"],
    ['{"tag_name":"vv4"}', "v4"],
    ['{"tag_name":"V4"}', "V4"],
    ['{"tag_name":"v"}', ""],
    ['{"tag_name":""}', ""],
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
