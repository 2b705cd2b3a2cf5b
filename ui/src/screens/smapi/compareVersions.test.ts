import { describe, expect, it } from "vitest";
import { compareVersions } from "./compareVersions";
import { smapiInstallerUrl } from "./releases";

describe("compareVersions", () => {
  // [a, b, sign of the result]
  const cases: [string, string, number][] = [
    ["4.1.10", "4.1.9", 1],
    ["4.1", "4.1.0", 0],
    ["v4.2.0", "4.2.0", 0],
    ["4.01", "4.1", 0],
    ["4.1.2-beta", "4.1.2", 0],
    ["4.x", "4.0", 0],
    ["V4.0", "0.0", 0],
    ["4.1.2+build.5", "4.1.2", 1],
    ["", "0", 0],
    ["4.0.8", "4.1.10", -1],
    ["vv4", "4", -1],
    [" -3.1", "0", -1],
  ];
  it.each(cases)("compareVersions(%j, %j) has the sign %i", (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign);
    expect(Math.sign(compareVersions(b, a))).toBe(-sign || 0);
  });

  it("answers the difference of the first parts that differ", () => {
    expect(compareVersions("4.1.10", "4.1.9")).toBe(1);
    expect(compareVersions("4.0.8", "4.1.10")).toBe(-1);
    expect(compareVersions("4.1.2+build.5", "4.1.2")).toBe(5);
    expect(compareVersions("3.0", "4.7")).toBe(-1);
    expect(compareVersions("vv4", "4")).toBe(-4);
    expect(compareVersions(" -3.1", "0")).toBe(-3);
  });
});

describe("smapiInstallerUrl", () => {
  it("puts the version in twice, each time as one encoded path segment", () => {
    expect(smapiInstallerUrl("4.1.10")).toBe(
      "https://github.com/Pathoschild/SMAPI/releases/download/4.1.10/SMAPI-4.1.10-installer.zip",
    );
    expect(smapiInstallerUrl("v5.0 beta")).toBe(
      "https://github.com/Pathoschild/SMAPI/releases/download/v5.0%20beta/SMAPI-v5.0%20beta-installer.zip",
    );
    expect(smapiInstallerUrl("4.1+b/../x?y#z")).toBe(
      "https://github.com/Pathoschild/SMAPI/releases/download/4.1%2Bb%2F..%2Fx%3Fy%23z/SMAPI-4.1%2Bb%2F..%2Fx%3Fy%23z-installer.zip",
    );
  });
});
