// A listed field as the screens show it: texts as they are, a missing field as nothing, and
// anything else a server may have put there as JSON.
export function fieldText(value: unknown): string {
  if (typeof value === "string") return value;
  if (value === undefined) return "";
  return JSON.stringify(value) ?? String(value);
}
