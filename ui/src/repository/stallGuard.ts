// The one time limit of the page's transfers with the repository server: a transfer ends when
// nothing has arrived for the stall time, however slowly it moves otherwise, the same rule as
// the native downloads.
export const STALL_MS = 60_000;

// An abort signal for one transfer. It aborts when `touch` has not been called for the stall
// time (`stalled` is then true), or when the outer signal aborts (the screen was left).
export class StallGuard {
  stalled = false;
  private readonly controller = new AbortController();
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(
    private readonly stallMs: number = STALL_MS,
    outer?: AbortSignal,
  ) {
    if (outer?.aborted) this.controller.abort(outer.reason);
    outer?.addEventListener("abort", () => this.controller.abort(outer.reason), { once: true });
    this.touch();
  }

  get signal(): AbortSignal {
    return this.controller.signal;
  }

  // Something arrived: the clock starts again, with `ms` this once when it is given.
  touch(ms: number = this.stallMs): void {
    clearTimeout(this.timer);
    if (this.controller.signal.aborted) return;
    this.timer = setTimeout(() => {
      this.stalled = true;
      this.controller.abort();
    }, ms);
  }

  // The transfer has ended: the clock stops.
  stop(): void {
    clearTimeout(this.timer);
  }

  // Runs the transfer; a failure that the stall caused becomes `stalledText`.
  async run<T>(transfer: () => Promise<T>, stalledText: string): Promise<T> {
    try {
      return await transfer();
    } catch (failure) {
      throw this.stalled ? new Error(stalledText) : failure;
    } finally {
      this.stop();
    }
  }
}
