// The page's copy of the state and the operations that send the program's commands.
import { expandShortAnswers, invoke } from "../native/bridge";
import {
  SMAPI_NOT_DETECTED,
  defaultState,
  isAppState,
  isSmapiStatus,
  type AppState,
  type ModRef,
  type Profile,
  type SmapiStatus,
} from "../native/records";
import type { ModEntry } from "../repository";
import { downloadModWithProgress, installSmapiWithProgress } from "./downloadModWithProgress";
import { InstallsUnderWay, type InstallStatus, type SmapiInstallEnd } from "./installsUnderWay";
import { shareState } from "./shareState";
import { ShownWork } from "./shownWork";
import { stateExpander } from "./shortState";
import { loaderVersionText } from "../components/cutMarks";
import type { TextParts } from "../components/textParts";
import { stateTexts as t } from "./texts";

export interface AppSnapshot {
  state: AppState;
  loading: boolean;
  smapiInfo: SmapiStatus | null;
}

// A profile as the Config screen parsed it from a profile file.
export interface ImportedProfile {
  name: string;
  mods: unknown[];
  [key: string]: unknown;
}

// What the Upload screen shows of the upload under way and of its end.
export interface UploadView {
  // The file and the texts being sent, while an upload runs.
  uploading: { file: File; name: string; version: string } | null;
  entry: ModEntry | null;
  duplicate: boolean;
  error: string | null;
}

// What the Config screen shows of the import under way and of its end.
export interface ImportViewState {
  importing: boolean;
  message: TextParts | null;
  progress: TextParts | null;
  results: ImportRow[] | null;
}

// One mod of an import as its end shows it.
export interface ImportRow {
  name: string;
  version: string;
  status: "downloaded" | "skipped" | "error";
  error?: string;
}

export function findActiveProfile(state: AppState): Profile | null {
  return state.profiles.find((p) => p.id === state.active_profile_id) ?? null;
}

export class AppStateStore {
  private snapshot: AppSnapshot = { state: defaultState(), loading: true, smapiInfo: null };
  private readonly listeners = new Set<() => void>();
  private started = false;
  // State-changing commands are numbered as they are sent. A save notes the number of the
  // last command sent before it and the address it wrote: an answer of such a command that
  // arrives later may have been written before the save and carry the old address, and the
  // save itself overwrote whatever that command had written.
  private sent = 0;
  private lastSave: { before: number; address: string } | null = null;

  // The Mod Browser's installs, keyed by the mod's hash, and the loader's install: they
  // belong to the page, not to the screen that started them.
  readonly modInstalls = new InstallsUnderWay<InstallStatus>();
  readonly smapiInstalls = new InstallsUnderWay<SmapiInstallEnd>();
  // The upload and the import, which outlive their screens in the same way.
  readonly upload = new ShownWork<UploadView>({
    uploading: null,
    entry: null,
    duplicate: false,
    error: null,
  });
  readonly profileImport = new ShownWork<ImportViewState>({
    importing: false,
    message: null,
    progress: null,
    results: null,
  });

  constructor(private readonly log: (message: string) => void = () => undefined) {}

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): AppSnapshot => this.snapshot;

  private update(change: Partial<AppSnapshot>): void {
    this.snapshot = { ...this.snapshot, ...change };
    for (const listener of this.listeners) listener();
  }

  // Takes the answer of command number `seq`. When a save went out while it ran, the copy
  // keeps the saved address and is saved once more, so "state.json" holds both the new
  // address and what the command wrote, whichever reached the file first. What the answer
  // leaves unchanged keeps its objects, so only the parts that changed draw again.
  private replaceState(seq: number, answer: AppState): void {
    const save = this.lastSave;
    if (!save || seq > save.before) {
      const next = shareState(this.snapshot.state, answer);
      if (next !== this.snapshot.state) this.update({ state: next });
      return;
    }
    this.update({
      state: shareState(this.snapshot.state, { ...answer, backend_url: save.address }),
    });
    void this.save(save.address).catch(() => undefined);
  }

  // Sends the whole copy with `address`; commands answered later see this save.
  private save(address: string): Promise<null> {
    const mark = { before: this.sent, address };
    this.lastSave = mark;
    return invoke("save_state_cmd", {
      state: { ...this.snapshot.state, backend_url: address },
    }).then(
      (answer) => answer,
      (failure: unknown) => {
        // A failed save wrote nothing: later answers need no saving again on its account.
        if (this.lastSave === mark) this.lastSave = null;
        throw failure;
      },
    );
  }

  // The two start-up calls; their answers are taken in whichever order they arrive.
  start(): void {
    if (this.started) return;
    this.started = true;
    expandShortAnswers(stateExpander());
    this.log(t.loadingProfiles);
    invoke("load_profiles", {}).then(
      (answer) => {
        if (!isAppState(answer)) return this.loadFailed();
        const active = findActiveProfile(answer);
        this.update({ state: shareState(this.snapshot.state, answer), loading: false });
        this.log(t.loaded(answer.profiles.length, active ? active.name : t.noActiveProfile));
      },
      () => this.loadFailed(),
    );
    // Only this detection feeds the page's copy, and with it the header's badge.
    void this.detectSmapi().then((status) => this.update({ smapiInfo: status }));
  }

  // Sends `detect_smapi` and writes its console line. A failure, or an answer that is not a
  // loader status, counts as not detected. The page's copy is left as it is.
  detectSmapi = async (): Promise<SmapiStatus> => {
    let answer: unknown;
    try {
      answer = await invoke("detect_smapi", {});
    } catch {
      answer = undefined;
    }
    if (!isSmapiStatus(answer)) {
      this.log(t.smapiDetectionFailed);
      return SMAPI_NOT_DETECTED;
    }
    // The version comes from the game's files: the line shows it cut to a bound.
    const version = answer.version === null ? null : loaderVersionText(answer.version);
    this.log(answer.installed ? t.smapiDetected(version) : t.smapiNotDetected);
    return answer;
  };

  private loadFailed(): void {
    this.update({ state: defaultState(), loading: false });
    this.log(t.loadFailed);
  }

  // Writes the line before, sends the command, takes its answer and writes the line after;
  // a failure goes to the caller unchanged.
  private async change(
    before: string,
    send: () => Promise<AppState>,
    after: string,
  ): Promise<AppState> {
    this.log(before);
    const seq = ++this.sent;
    const answer: unknown = await send();
    // A malformed answer fails the operation, and the copy stays as it was.
    if (!isAppState(answer)) throw new Error(t.notAState);
    this.replaceState(seq, answer);
    this.log(after);
    return answer;
  }

  createProfile = async (name: string): Promise<void> => {
    await this.change(t.creating(name), () => invoke("create_profile", { name }), t.created(name));
  };

  renameProfile = async (profileId: string, newName: string): Promise<void> => {
    await this.change(
      t.renaming(newName),
      () => invoke("rename_profile", { profileId, newName }),
      t.renamed(newName),
    );
  };

  deleteProfile = async (profileId: string): Promise<void> => {
    await this.change(t.deleting, () => invoke("delete_profile", { profileId }), t.deleted);
  };

  switchProfile = async (profileId: string): Promise<void> => {
    const name = this.snapshot.state.profiles.find((p) => p.id === profileId)?.name ?? profileId;
    await this.change(
      t.switching(name),
      () => invoke("switch_profile", { profileId }),
      t.switched(name),
    );
  };

  downloadAndInstallMod = async (
    profileId: string,
    url: string,
    fileName: string,
    modRef: ModRef,
    onProgress?: (pct: number) => void,
  ): Promise<void> => {
    await this.change(
      t.downloading(modRef.name, modRef.version),
      () => downloadModWithProgress(profileId, url, fileName, modRef, onProgress),
      t.downloaded(modRef.name, modRef.version),
    );
  };

  importProfile = (profile: ImportedProfile): Promise<AppState> =>
    this.change(
      t.importing(profile.name),
      () => invoke("import_profile", { profileJson: JSON.stringify(profile) }),
      t.imported(profile.name),
    );

  removeMod = async (profileId: string, modHash: string): Promise<void> => {
    await this.change(
      t.removingMod,
      () => invoke("remove_mod_from_profile", { profileId, modHash }),
      t.modRemoved,
    );
  };

  // The page's copy takes the address at once and the save goes out at once: "Saving…" lasts
  // as long as the save itself, whatever downloads run meanwhile.
  setBackendUrl = async (address: string): Promise<void> => {
    this.log(t.backendUrlUpdated(address));
    this.update({ state: { ...this.snapshot.state, backend_url: address } });
    await this.save(address);
  };

  // Installs the mod loader from the installer archive at `url`; the failure goes to the
  // caller unchanged.
  installSmapi = (url: string, onProgress?: (pct: number) => void): Promise<void> =>
    installSmapiWithProgress(url, onProgress);

  // The commands of a profile file's export and import.
  exportProfileConfig = (profileId: string): Promise<string> =>
    invoke("export_profile_config", { profileId });

  readConfigFile = (path: string): Promise<string> => invoke("read_config_file", { path });

  writeConfigFile = async (path: string, content: string): Promise<void> => {
    await invoke("write_config_file", { path, content });
  };

  isModFilePresent = (
    profileId: string,
    fileName: string,
    expectedHash: string,
  ): Promise<boolean> => invoke("is_mod_file_present", { profileId, fileName, expectedHash });
}
