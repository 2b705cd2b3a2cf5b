// A listed field as the screens show it: texts as they are, anything else a server may have
// put there as JSON.
export function fieldText(value: unknown): string {
  if (typeof value === "string") return value;
  return JSON.stringify(value) ?? String(value);
}
