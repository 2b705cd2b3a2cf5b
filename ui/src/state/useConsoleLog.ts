import { useState } from "react";
import { consoleLine } from "./consoleLine";

// The in-app console's lines, oldest first, kept for the page's life until cleared. They live
// outside the components' state, so a new line redraws the console's list and nothing else.
export class ConsoleLines {
  private list: string[] = [];
  private cleared = 0;
  private readonly listeners = new Set<() => void>();

  // Appends to the newest list, so lines written by operations that end together are all kept.
  readonly add = (message: string): void => {
    this.list.push(consoleLine(message, new Date()));
    this.notify();
  };

  readonly clear = (): void => {
    this.list = [];
    this.cleared++;
    this.notify();
  };

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  // The lines now; the list grows in place until the next clear.
  lines(): readonly string[] {
    return this.list;
  }

  // Counts the clears, so a reader can tell a cleared list from a grown one.
  clears(): number {
    return this.cleared;
  }

  private notify(): void {
    for (const listener of this.listeners) listener();
  }
}

export interface ConsoleLog {
  lines: ConsoleLines;
  addLog: (message: string) => void;
  clearLog: () => void;
}

export function useConsoleLog(): ConsoleLog {
  const [lines] = useState(() => new ConsoleLines());
  return { lines, addLog: lines.add, clearLog: lines.clear };
}
