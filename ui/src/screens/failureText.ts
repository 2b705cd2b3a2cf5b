// What a screen shows for a failure: an error object's message, the failure itself when it is
// a plain text (the program's own commands reject with their error text), else the fallback.
export function failureText(failure: unknown, fallback: string): string {
  const text = errorMessage(failure) ?? (typeof failure === "string" ? failure : "");
  return text || fallback;
}

// The message of an error object, or undefined for anything else.
export function errorMessage(failure: unknown): string | undefined {
  if (typeof failure !== "object" || failure === null || !("message" in failure)) return undefined;
  return typeof failure.message === "string" ? failure.message : undefined;
}
