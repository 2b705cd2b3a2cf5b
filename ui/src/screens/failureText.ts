// What the page shows for a failure: its message when it has one that is not empty (an error
// object's message, or the failure itself when it is a plain text, as the program's own
// commands reject with their error text); else the fallback, or the failure written as text.
export function failureText(failure: unknown, fallback?: string): string {
  const text = typeof failure === "string" ? failure : messageOf(failure);
  if (text) return text;
  return fallback ?? String(failure);
}

function messageOf(failure: unknown): string | undefined {
  if (typeof failure !== "object" || failure === null || !("message" in failure)) return undefined;
  return typeof failure.message === "string" ? failure.message : undefined;
}
