// Native file dialogs, messages and questions.
import { invokePlugin } from "./bridge";

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  filters?: FileFilter[];
  multiple?: boolean;
}

export interface SaveDialogOptions {
  defaultPath?: string;
  filters?: FileFilter[];
}

// A copy that nothing can change while the dialog is open.
function frozen<T extends { filters?: FileFilter[] }>(options: T): Readonly<T> {
  const filters = options.filters?.map((f) =>
    Object.freeze({ name: f.name, extensions: Object.freeze([...f.extensions]) }),
  );
  return Object.freeze({ ...options, ...(filters ? { filters: Object.freeze(filters) } : {}) });
}

function pathOrNull(value: unknown): string | null {
  return typeof value === "string" ? value : null;
}

// The chosen path, a list of paths when several could be chosen, or null when cancelled.
export async function openFileDialog(
  options: OpenDialogOptions,
): Promise<string | string[] | null> {
  const answer = await invokePlugin("plugin:dialog|open", { options: frozen(options) });
  if (Array.isArray(answer)) return answer.filter((p): p is string => typeof p === "string");
  return pathOrNull(answer);
}

// The chosen path, or null when cancelled.
export async function saveFileDialog(options: SaveDialogOptions): Promise<string | null> {
  return pathOrNull(await invokePlugin("plugin:dialog|save", { options: frozen(options) }));
}

// A native message box; returns at once without waiting for the user.
export function showMessage(text: string): void {
  window.alert(text);
}

// A native yes/no question; the promise gives true for yes.
export async function askQuestion(text: string): Promise<boolean> {
  // The dialog plugin's page script makes `confirm` answer a promise.
  const answer: unknown = await (window.confirm(text) as unknown);
  return answer === true;
}
