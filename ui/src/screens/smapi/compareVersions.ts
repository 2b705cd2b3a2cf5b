// Compares two version texts part by part: below 0 when a is older than b, 0 when they are
// equal, above 0 when a is newer (the difference of the first parts that differ).
export function compareVersions(a: string, b: string): number {
  const left = versionParts(a);
  const right = versionParts(b);
  const length = Math.max(left.length, right.length);
  for (let i = 0; i < length; i++) {
    const x = left[i] ?? 0;
    const y = right[i] ?? 0;
    if (x !== y) return x - y;
  }
  return 0;
}

// One leading lower-case "v" goes; every "."-separated part is read for its leading number.
function versionParts(version: string): number[] {
  const text = version.startsWith("v") ? version.slice(1) : version;
  return text.split(".").map(partValue);
}

// Leading white space, at most one sign, then the longest run of decimal digits; whatever
// follows is ignored, and a part without digits there is worth 0.
function partValue(part: string): number {
  const match = /^\s*([+-]?\d+)/.exec(part);
  return match ? Number(match[1]) : 0;
}
