import { useEffect, useId, useRef, useState, type KeyboardEvent } from "react";
import type { Profile } from "../../native/records";
import { OutsideText, tooltipText, visibleMarks } from "../../components";
import { modBrowserTexts as t } from "./texts";

export interface ProfileMenuProps {
  profiles: readonly Profile[];
  target: string;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onChoose: (profileId: string) => void;
  // The id of the text that names the menu.
  labelledBy: string;
}

const HIGHLIGHT = "bg-sdv-bark text-sdv-gold";

// The target profile menu, drawn by the page: a button that opens a list over what follows.
// A press anywhere outside the button and the list closes it. From the keyboard it works as
// a list box: Enter or Space on the button opens it, the arrow keys (and Home, End) move
// through it, Enter or Space chooses, Escape or Tab closes it, and the focus goes back to
// the button whenever the list closes from the keyboard or by a choice.
export function ProfileMenu({
  profiles,
  target,
  open,
  onOpenChange,
  onChoose,
  labelledBy,
}: ProfileMenuProps) {
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const id = useId();
  const entries = [{ id: "", name: t.noProfile }, ...profiles];
  const targetIndex = Math.max(
    0,
    entries.findIndex((e) => e.id === target),
  );
  const [active, setActive] = useState(targetIndex);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) onOpenChange(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open, onOpenChange]);

  // Each opening starts on the current target, with the focus in the list.
  useEffect(() => {
    if (!open) return;
    setActive(targetIndex);
    list.current?.focus();
    // Only an opening moves the focus, not a change of the list while it is open.
  }, [open]);

  const close = () => {
    onOpenChange(false);
    button.current?.focus();
  };
  const choose = (index: number) => {
    const entry = entries[index];
    if (entry) onChoose(entry.id);
    close();
  };

  const onListKey = (event: KeyboardEvent<HTMLUListElement>) => {
    const last = entries.length - 1;
    const moves: Record<string, number> = {
      ArrowDown: Math.min(last, active + 1),
      ArrowUp: Math.max(0, active - 1),
      Home: 0,
      End: last,
    };
    if (event.key in moves) {
      setActive(moves[event.key]!);
    } else if (event.key === "Enter" || event.key === " ") {
      choose(active);
    } else if (event.key === "Escape") {
      close();
    } else if (event.key === "Tab") {
      onOpenChange(false);
      return;
    } else {
      return;
    }
    event.preventDefault();
  };

  const onButtonKey = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (!open && (event.key === "ArrowDown" || event.key === "ArrowUp")) {
      event.preventDefault();
      onOpenChange(true);
    }
  };

  const current = target === "" ? undefined : profiles.find((p) => p.id === target);
  const optionId = (index: number) => `${id}-option-${index}`;
  return (
    <div ref={root} className="relative">
      <button
        ref={button}
        type="button"
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? `${id}-list` : undefined}
        aria-labelledby={`${labelledBy} ${id}-value`}
        className="flex min-w-[180px] max-w-[min(24rem,60vw)] cursor-pointer items-center justify-between gap-3 border-2 border-sdv-copper bg-sdv-soil px-3 py-1 text-left font-pixel-body text-sdv-text shadow-sdv-well"
        onClick={() => onOpenChange(!open)}
        onKeyDown={onButtonKey}
      >
        {current ? (
          <OutsideText text={current.name} cut id={`${id}-value`} />
        ) : (
          <span id={`${id}-value`} className="truncate">
            {t.noProfile}
          </span>
        )}
        <span aria-hidden="true" className="text-sdv-muted">
          {open ? t.menuOpen : t.menuClosed}
        </span>
      </button>
      {open && (
        <ul
          ref={list}
          id={`${id}-list`}
          role="listbox"
          tabIndex={-1}
          aria-labelledby={labelledBy}
          aria-activedescendant={optionId(active)}
          className="absolute left-0 top-full z-20 mt-1 min-w-full max-w-[min(32rem,80vw)] border-2 border-sdv-copper bg-sdv-soil shadow-sdv-drop outline-none"
          onKeyDown={onListKey}
        >
          {entries.map((entry, i) => {
            const chosen = entry.id === target;
            return (
              <li
                key={i === 0 ? "" : `${i}:${entry.id}`}
                id={optionId(i)}
                role="option"
                aria-selected={chosen}
                className={`cursor-pointer truncate px-3 py-1 font-pixel-body hover:bg-sdv-bark ${
                  chosen ? HIGHLIGHT : "text-sdv-text"
                } ${i === active ? "bg-sdv-bark outline outline-1 outline-sdv-gold" : ""}`}
                title={i === 0 ? undefined : tooltipText(visibleMarks(entry.name))}
                onClick={() => choose(i)}
              >
                {i === 0 ? entry.name : <OutsideText text={entry.name} />}
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
