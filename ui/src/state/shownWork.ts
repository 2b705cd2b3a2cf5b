// Work that outlives its screen (an upload, an import) and what its screen shows of it, kept by
// the page's state layer for the page's life, as the installs are: a new showing of the screen
// finds the work running with its progress and offers no second start.
export class ShownWork<S extends object> {
  private view: S;
  private busy = false;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly initial: S) {
    this.view = initial;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): S => this.view;

  get running(): boolean {
    return this.busy;
  }

  set(change: Partial<S>): void {
    this.view = { ...this.view, ...change };
    for (const listener of this.listeners) listener();
  }

  // Runs `work` unless work is under way (answers whether it started). The guard is set at
  // once, before any drawing could disable a button.
  run(work: () => Promise<void>): boolean {
    if (this.busy) return false;
    this.busy = true;
    void work()
      .catch(() => undefined)
      .finally(() => {
        this.busy = false;
      });
    return true;
  }

  // A new showing of the screen starts from the first view, unless work is under way.
  showAgain(): void {
    if (!this.busy && this.view !== this.initial) this.set(this.initial);
  }
}

// A text that changes with every step and progress event, drawn at most once every `ms` with
// the newest one, and null (the end) at once: each drawing lays the window out and composites
// it again, which at one a frame cost an import of small mods a third of its time.
export function throttledText<T>(
  set: (text: T | null) => void,
  ms: number,
): (text: T | null) => void {
  let next: T | null = null;
  let timer: ReturnType<typeof setTimeout> | 0 = 0;
  let drawn = -Infinity;
  return (text) => {
    next = text;
    if (text === null) {
      clearTimeout(timer);
      timer = 0;
      set(null);
      return;
    }
    if (timer) return;
    const wait = drawn + ms - performance.now();
    timer = setTimeout(
      () => {
        timer = 0;
        drawn = performance.now();
        set(next);
      },
      Math.max(0, wait),
    );
  };
}
