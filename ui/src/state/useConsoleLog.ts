import { useCallback, useState } from "react";
import { consoleLine } from "./consoleLine";

export interface ConsoleLog {
  lines: string[];
  addLog: (message: string) => void;
  clearLog: () => void;
}

// The in-app console's lines, oldest first, kept for the page's life until cleared.
export function useConsoleLog(): ConsoleLog {
  const [lines, setLines] = useState<string[]>([]);
  // Appends to the newest list, so lines written by operations that end together are all kept.
  const addLog = useCallback((message: string) => {
    const line = consoleLine(message, new Date());
    setLines((current) => [...current, line]);
  }, []);
  const clearLog = useCallback(() => setLines([]), []);
  return { lines, addLog, clearLog };
}
