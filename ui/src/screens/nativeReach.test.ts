import { describe, expect, it } from "vitest";

// Every screen file's text, the tests aside.
const sources = import.meta.glob<string>(["./**/*.ts", "./**/*.tsx", "!./**/*.test.ts"], {
  query: "?raw",
  import: "default",
  eager: true,
});

// The imports from the page interface that bring code, not only types: the records' checks
// and constants are plain data and rules, everything else there reaches the native side.
function nativeCodeImports(source: string): string[] {
  const imports = source.matchAll(/^import\s+(type\s+)?[^;]*?from\s+"([^"]*\/native\/[^"]*)";/gms);
  return [...imports]
    .filter(([, typeOnly, from]) => !typeOnly && !from!.endsWith("/native/records"))
    .map(([, , from]) => from!);
}

describe("the screens reach the native side only through the operations they are given", () => {
  it("finds the screen files", () => {
    expect(Object.keys(sources)).toContain("./smapi/useSmapiScreen.ts");
  });

  it.each(Object.entries(sources))("%s", (_, source) => {
    expect(nativeCodeImports(source)).toEqual([]);
    expect(source).not.toMatch(/window\.(tarnwick|alert|confirm)\b/);
  });
});
