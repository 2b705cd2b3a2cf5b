// The page's copy of the state and the operations that send the state-changing commands.
import { invoke } from "../native/bridge";
import {
  SMAPI_NOT_DETECTED,
  defaultState,
  type AppState,
  type ModRef,
  type Profile,
  type SmapiStatus,
} from "../native/records";
import { downloadModWithProgress } from "./downloadModWithProgress";
import { shareState } from "./shareState";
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

export function findActiveProfile(state: AppState): Profile | null {
  return state.profiles.find((p) => p.id === state.active_profile_id) ?? null;
}

export class AppStateStore {
  private snapshot: AppSnapshot = { state: defaultState(), loading: true, smapiInfo: null };
  private readonly listeners = new Set<() => void>();
  private started = false;
  // State-changing commands sent and not yet answered, and who waits for none to be left.
  private inFlight = 0;
  private idleWaiters: (() => void)[] = [];
  // The address of a save still under way: answers that arrive meanwhile were written
  // before it and carry the old address, so the page's copy keeps the new one.
  private pendingAddress: { address: string } | null = null;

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

  // The answer replaces the copy; what it leaves unchanged keeps its objects, so only the
  // parts that changed draw again, and an answer that changes nothing draws nothing.
  private replaceState(answer: AppState): void {
    const pending = this.pendingAddress;
    const next = shareState(
      this.snapshot.state,
      pending ? { ...answer, backend_url: pending.address } : answer,
    );
    if (next !== this.snapshot.state) this.update({ state: next });
  }

  // The two start-up calls; their answers are taken in whichever order they arrive.
  start(): void {
    if (this.started) return;
    this.started = true;
    this.log(t.loadingProfiles);
    invoke("load_profiles", {}).then(
      (answer) => {
        if (!answer || !Array.isArray(answer.profiles)) return this.loadFailed();
        const active = findActiveProfile(answer);
        this.update({ state: shareState(this.snapshot.state, answer), loading: false });
        this.log(t.loaded(answer.profiles.length, active ? active.name : t.noActiveProfile));
      },
      () => this.loadFailed(),
    );
    invoke("detect_smapi", {}).then(
      (answer) => {
        this.update({ smapiInfo: answer });
        this.log(answer.installed ? t.smapiDetected(answer.version) : t.smapiNotDetected);
      },
      () => {
        this.update({ smapiInfo: SMAPI_NOT_DETECTED });
        this.log(t.smapiDetectionFailed);
      },
    );
  }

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
    this.inFlight++;
    try {
      const answer = await send();
      this.replaceState(answer);
      this.log(after);
      return answer;
    } finally {
      this.inFlight--;
      if (this.inFlight === 0) {
        const waiters = this.idleWaiters;
        this.idleWaiters = [];
        for (const wake of waiters) wake();
      }
    }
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

  // The page's copy takes the address at once. The save waits until every state-changing
  // command sent before it has answered, then sends the newest copy, so "state.json" keeps
  // what those commands wrote as well as the new address.
  setBackendUrl = async (address: string): Promise<void> => {
    this.log(t.backendUrlUpdated(address));
    const pending = { address };
    this.pendingAddress = pending;
    this.update({ state: { ...this.snapshot.state, backend_url: address } });
    try {
      while (this.inFlight > 0) {
        await new Promise<void>((wake) => this.idleWaiters.push(wake));
      }
      await invoke("save_state_cmd", { state: { ...this.snapshot.state, backend_url: address } });
    } finally {
      if (this.pendingAddress === pending) this.pendingAddress = null;
    }
  };
}
