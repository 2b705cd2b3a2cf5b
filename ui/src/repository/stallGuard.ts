// The time limits of the page's transfers with the repository server, the same rules as the
// native downloads: a transfer ends when nothing has arrived for the stall time, and when,
// once something has arrived, a whole stall time brings less than the low-speed amount.
export const STALL_MS = 60_000;
// About 270 bytes a second, a twentieth of a dial-up modem's pace: a slow but real connection
// always passes, a server that sends a byte now and then to stay under the stall time does not.
export const LOW_SPEED_BYTES = 16 * 1024;

// What ended a transfer that its guard stopped.
export type Stop = "stalled" | "slow";

// An abort signal for one transfer. It aborts when `arrived` has not been called for the stall
// time, or when a stall time from the first arrival on brings less than `lowSpeedBytes`
// (`stop` then says which), or when the outer signal aborts (the screen was left).
export class StallGuard {
  stop: Stop | null = null;
  // Whether anything has arrived.
  moving = false;
  private readonly controller = new AbortController();
  private timer: ReturnType<typeof setTimeout> | undefined;
  private spanTimer: ReturnType<typeof setTimeout> | undefined;
  private spanBytes = 0;
  private lastArrival = 0;
  // A span ended too slow while the transfer was silent: the next arrival ends it.
  private slowSpan = false;

  constructor(
    private readonly stallMs: number = STALL_MS,
    outer?: AbortSignal,
    private readonly lowSpeedBytes: number = LOW_SPEED_BYTES,
  ) {
    if (outer?.aborted) this.controller.abort(outer.reason);
    outer?.addEventListener("abort", () => this.controller.abort(outer.reason), { once: true });
    this.touch();
  }

  get signal(): AbortSignal {
    return this.controller.signal;
  }

  // The stall clock starts again, with `ms` this once when it is given; nothing has arrived.
  touch(ms: number = this.stallMs): void {
    clearTimeout(this.timer);
    if (this.controller.signal.aborted) return;
    this.timer = setTimeout(() => this.end("stalled"), ms);
  }

  // `bytes` arrived (0 for a response's head).
  arrived(bytes: number): void {
    if (this.slowSpan) return this.end("slow");
    this.lastArrival = Date.now();
    this.touch();
    if (!this.moving) {
      this.moving = true;
      this.startSpan();
    }
    this.spanBytes += bytes;
  }

  // The transfer has ended: the clocks stop.
  finish(): void {
    clearTimeout(this.timer);
    clearTimeout(this.spanTimer);
  }

  // Runs the transfer; a failure that a limit caused becomes the text `stopText` gives.
  async run<T>(transfer: () => Promise<T>, stopText: (guard: StallGuard) => string): Promise<T> {
    try {
      return await transfer();
    } catch (failure) {
      throw this.stop !== null ? new Error(stopText(this)) : failure;
    } finally {
      this.finish();
    }
  }

  // A transfer that has gone silent for half a span when a span ends too slow is left to the
  // stall rule, which names it better; should something arrive first, it ends as too slow.
  private startSpan(): void {
    this.spanBytes = 0;
    this.spanTimer = setTimeout(() => {
      if (this.spanBytes >= this.lowSpeedBytes) return this.startSpan();
      if (Date.now() - this.lastArrival < this.stallMs / 2) this.end("slow");
      else this.slowSpan = true;
    }, this.stallMs);
  }

  private end(stop: Stop): void {
    if (this.controller.signal.aborted) return;
    this.stop = stop;
    this.finish();
    this.controller.abort();
  }
}
