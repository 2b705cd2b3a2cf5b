import { useCallback, useRef } from "react";

// Runs an action unless the one started before has not ended yet. A second click while its
// question or file dialog is open asks nothing more and sends nothing: the guard is set at
// the first click itself, before any drawing could disable a button.
export function useOneAtATime(): (action: () => Promise<void>) => void {
  const running = useRef(false);
  return useCallback((action: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    void action().finally(() => {
      running.current = false;
    });
  }, []);
}
