import type { SmapiStatus } from "../native/records";

// The installs under way, kept by the page's state layer for the page's life, so that a screen
// shown again finds them running with their progress and never starts one twice.
//
// Each install has a key (a mod's hash, or the loader's own key) and its latest share in
// percent. Shares arrive per received chunk, many per frame: listeners hear of them once per
// animation frame; a start, a full share and an end are told at once.

export type Running = ReadonlyMap<string, number>;

export type EndListener<T> = (key: string, outcome: T) => void;

export class InstallsUnderWay<T> {
  private running: Running = new Map();
  private readonly listeners = new Set<() => void>();
  private readonly endListeners = new Set<EndListener<T>>();
  private readonly pending = new Map<string, number>();
  private frame = 0;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  // Every install under way and its share; a new map whenever anything changed.
  getSnapshot = (): Running => this.running;

  // Told of every install that ends, with what its work answered.
  onEnd = (listener: EndListener<T>): (() => void) => {
    this.endListeners.add(listener);
    return () => this.endListeners.delete(listener);
  };

  has(key: string): boolean {
    return this.running.has(key);
  }

  // Runs `work` under `key` unless an install of that key is under way; answers the outcome,
  // or null when it was not started. `work` reports its shares through `progress` and never
  // fails: it answers what its end shows.
  run(key: string, work: (progress: (pct: number) => void) => Promise<T>): Promise<T> | null {
    if (this.running.has(key)) return null;
    this.change((next) => next.set(key, 0));
    const progress = (pct: number) => {
      if (!this.running.has(key)) return;
      if (pct === 100) {
        this.pending.delete(key);
        if (this.running.get(key) !== pct) this.change((next) => next.set(key, pct));
        return;
      }
      this.pending.set(key, pct);
      this.frame ||= requestAnimationFrame(this.drawShares);
    };
    const end = () => {
      this.pending.delete(key);
      this.change((next) => next.delete(key));
    };
    return work(progress).then(
      (outcome) => {
        end();
        for (const listener of this.endListeners) listener(key, outcome);
        return outcome;
      },
      (failure: unknown) => {
        end();
        throw failure;
      },
    );
  }

  private readonly drawShares = () => {
    this.frame = 0;
    const shares = [...this.pending].filter(([key, pct]) => this.running.get(key) !== pct);
    this.pending.clear();
    if (shares.length === 0) return;
    this.change((next) => {
      for (const [key, pct] of shares) if (next.has(key)) next.set(key, pct);
    });
  };

  private change(edit: (next: Map<string, number>) => void): void {
    const next = new Map(this.running);
    edit(next);
    this.running = next;
    for (const listener of this.listeners) listener();
  }
}

// What a mod's card shows of its install: the status text and the share in percent.
export interface InstallStatus {
  text: string;
  pct: number;
}

// How the loader's install ended, and the detection that follows a success (null when none
// ran).
export interface SmapiInstallEnd {
  type: "success" | "error";
  message: string;
  status: SmapiStatus | null;
}

// The loader has one install at a time, under this key.
export const SMAPI_INSTALL_KEY = "smapi";
