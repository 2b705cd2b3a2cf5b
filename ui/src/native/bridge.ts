// The one place that touches the shell's page interface, `window.tarnwick`.
import type { AppState, ModRef, SmapiStatus } from "./records";

export interface NativeEvent<T> {
  event: string;
  id: number;
  payload: T;
}

type Unlisten = () => Promise<unknown>;

interface PageInterface {
  invoke(cmd: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (event: NativeEvent<unknown>) => void): Promise<Unlisten>;
  unlisten(event: string, eventId: number): Promise<unknown>;
  expandShortAnswers(expand: (short: never) => unknown): void;
}

declare global {
  interface Window {
    tarnwick?: PageInterface;
  }
}

// The program's own commands that the page sends: arguments and results.
export interface Commands {
  load_profiles: [Record<string, never>, AppState];
  detect_smapi: [Record<string, never>, SmapiStatus];
  create_profile: [{ name: string }, AppState];
  rename_profile: [{ profileId: string; newName: string }, AppState];
  delete_profile: [{ profileId: string }, AppState];
  switch_profile: [{ profileId: string }, AppState];
  import_profile: [{ profileJson: string }, AppState];
  save_state_cmd: [{ state: AppState }, null];
  remove_mod_from_profile: [{ profileId: string; modHash: string }, AppState];
  download_mod_to_profile: [
    { profileId: string; url: string; fileName: string; modRef: ModRef },
    AppState,
  ];
  export_profile_config: [{ profileId: string }, string];
  read_config_file: [{ path: string }, string];
  write_config_file: [{ path: string; content: string }, null];
  is_mod_file_present: [{ profileId: string; fileName: string; expectedHash: string }, boolean];
  download_and_install_smapi: [{ url: string }, null];
}

function page(): PageInterface {
  const native = window.tarnwick;
  if (!native) throw new Error("The native page interface is not available.");
  return native;
}

// Resolves with the decoded result; rejects with the failure as the native side gave it
// (the error text itself for the program's own commands).
export function invoke<K extends keyof Commands>(
  cmd: K,
  args: Commands[K][0],
): Promise<Commands[K][1]> {
  return page().invoke(cmd, args) as Promise<Commands[K][1]>;
}

// A plugin's command; its result is checked by the caller.
export function invokePlugin(cmd: `plugin:${string}`, args: object): Promise<unknown> {
  return page().invoke(cmd, args);
}

// Resolves once the native side has registered the handler, with the unsubscribe call;
// unsubscribing removes the handler in the page at once, before the native side is told.
export function listen<T>(
  event: string,
  handler: (event: NativeEvent<T>) => void,
): Promise<Unlisten> {
  return page().listen(event, handler as (event: NativeEvent<unknown>) => void);
}

export function unlisten(event: string, eventId: number): Promise<unknown> {
  return page().unlisten(event, eventId);
}

// Gives the shell the function that makes each short answer whole, once for the page: the
// answers it has made whole are the base of those that follow.
const expanding = new WeakSet<PageInterface>();
export function expandShortAnswers<S>(expand: (short: S) => unknown): void {
  const native = page();
  if (expanding.has(native)) return;
  expanding.add(native);
  native.expandShortAnswers(expand);
}
