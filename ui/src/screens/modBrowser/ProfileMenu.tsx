import { useEffect, useRef } from "react";
import type { Profile } from "../../native/records";
import { modBrowserTexts as t } from "./texts";

export interface ProfileMenuProps {
  profiles: readonly Profile[];
  target: string;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onChoose: (profileId: string) => void;
}

const HIGHLIGHT = "bg-[#3a2010] text-sdv-gold";

// The target profile menu, drawn by the page: a button that opens a list over what follows.
// A press anywhere outside the button and the list closes it.
export function ProfileMenu({ profiles, target, open, onOpenChange, onChoose }: ProfileMenuProps) {
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) onOpenChange(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open, onOpenChange]);

  const current = target === "" ? undefined : profiles.find((p) => p.id === target);
  const entries = [{ id: "", name: t.noProfile }, ...profiles];
  return (
    <div ref={root} className="relative">
      <button
        type="button"
        aria-haspopup="listbox"
        aria-expanded={open}
        className="flex min-w-[180px] cursor-pointer items-center justify-between gap-3 border-2 border-[#c87830] bg-[#2a1a08] px-3 py-1 text-left font-pixel-body text-sdv-text shadow-[inset_2px_2px_0_#1e0e04]"
        onClick={() => onOpenChange(!open)}
      >
        <span className="truncate">{current ? current.name : t.noProfile}</span>
        <span aria-hidden="true" className="text-sdv-muted">
          {open ? t.menuOpen : t.menuClosed}
        </span>
      </button>
      {open && (
        <ul
          role="listbox"
          className="absolute left-0 top-full z-20 mt-1 max-h-72 min-w-full overflow-y-auto border-2 border-[#c87830] bg-[#2a1a08] shadow-[3px_3px_0_#1e0e04]"
        >
          {entries.map((entry, i) => {
            const chosen = entry.id === target;
            return (
              <li
                key={i === 0 ? "" : `${i}:${entry.id}`}
                role="option"
                aria-selected={chosen}
                className={`cursor-pointer whitespace-nowrap px-3 py-1 font-pixel-body hover:bg-[#3a2010] ${
                  chosen ? HIGHLIGHT : "text-sdv-text"
                }`}
                onClick={() => {
                  onChoose(entry.id);
                  onOpenChange(false);
                }}
              >
                {entry.name}
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
