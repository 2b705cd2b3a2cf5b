// A stand-in for the shell's page interface in unit tests: every call waits until the test
// answers it.
import type { NativeEvent } from "../native/bridge";

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

export class FakeNative {
  calls: Call[] = [];
  private handlers = new Map<
    number,
    { event: string; handler: (e: NativeEvent<unknown>) => void }
  >();
  private nextId = 1;

  install(): void {
    (globalThis as { window?: unknown }).window = { tarnwick: this.pageInterface() };
  }

  private pageInterface() {
    return {
      invoke: (cmd: string, args: Record<string, unknown> = {}) =>
        new Promise((resolve, reject) => this.calls.push({ cmd, args, resolve, reject })),
      listen: async (event: string, handler: (e: NativeEvent<unknown>) => void) => {
        const id = this.nextId++;
        this.handlers.set(id, { event, handler });
        return async () => void this.handlers.delete(id);
      },
      unlisten: async () => undefined,
      expandShortAnswers: () => undefined,
    };
  }

  // The oldest unanswered call of that command.
  take(cmd: string): Call {
    const index = this.calls.findIndex((c) => c.cmd === cmd);
    if (index < 0) throw new Error(`no call of ${cmd}; calls: ${this.calls.map((c) => c.cmd)}`);
    return this.calls.splice(index, 1)[0]!;
  }

  emit(event: string, payload: unknown): void {
    for (const [id, h] of [...this.handlers]) {
      if (h.event === event) h.handler({ event, id, payload });
    }
  }

  get listenerCount(): number {
    return this.handlers.size;
  }
}

// Lets every pending promise reaction run.
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
