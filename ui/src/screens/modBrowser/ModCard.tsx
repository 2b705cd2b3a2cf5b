import { memo, useLayoutEffect, useRef, type CSSProperties } from "react";
import { Button, OutsideText, tooltipText, visibleMarks } from "../../components";
import { fieldText as shown, formatSize, type ModEntry } from "../../repository";
import type { InstallStatus } from "../../state/installsUnderWay";
import { modBrowserTexts as t } from "./texts";

export interface ModCardProps {
  entry: ModEntry;
  installed: boolean;
  installing: boolean;
  selected: boolean;
  status: InstallStatus | undefined;
  canInstall: boolean;
  onToggle: (hash: string, selected: boolean) => void;
  onInstall: (entry: ModEntry) => void;
}

// Writes the hash to the clipboard; a refusal is dropped without a word.
function copyHash(hash: string): void {
  try {
    navigator.clipboard?.writeText(hash).catch(() => undefined);
  } catch {
    // No clipboard in this context: nothing to show.
  }
}

// The fill spans the track and is shifted left by the share not yet received; the track
// clips what lies outside it, and the stripes keep their width.
function fillStyle(pct: number): CSSProperties {
  return { transform: `translateX(${pct - 100}%)` };
}

function ProgressBar({ status }: { status: InstallStatus }) {
  const { text, pct } = status;
  return (
    <div className="mt-2">
      <div className="sdv-progress-track">
        <div className="sdv-progress-fill" style={fillStyle(pct)} />
      </div>
      <div className="mt-1 truncate text-xs text-sdv-muted">
        {pct > 0 && pct < 100 ? `${text} ${pct}%` : text}
      </div>
    </div>
  );
}

// One listed mod. Drawn again only when its own properties change, so a progress event of
// one download redraws one card.
export const ModCard = memo(function ModCard({
  entry,
  installed,
  installing,
  selected,
  status,
  canInstall,
  onToggle,
  onInstall,
}: ModCardProps) {
  const name = shown(entry.name);
  const hash = shown(entry.hash);
  // When the focused Install button is disabled or goes (the mod installs, then is
  // installed), the focus moves to the card rather than being lost.
  const card = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const buttonFocused = useRef(false);
  useLayoutEffect(() => {
    if (!buttonFocused.current) return;
    const el = button.current;
    if (el && !el.disabled) return;
    buttonFocused.current = false;
    card.current?.focus();
  }, [installing, installed]);
  const size =
    typeof entry.size === "number" ? (
      formatSize(entry.size)
    ) : (
      <OutsideText text={shown(entry.size)} />
    );
  return (
    <div
      ref={card}
      tabIndex={-1}
      className={`sdv-mod-card flex items-center gap-4${installed ? " sdv-mod-installed" : ""}`}
    >
      {!installed && (
        <input
          type="checkbox"
          className="sdv-checkbox"
          aria-label={t.select(visibleMarks(name))}
          checked={selected}
          disabled={installing}
          onChange={(e) => onToggle(entry.hash, e.target.checked)}
        />
      )}
      <div className="min-w-0 flex-1">
        <div className="font-bold text-sdv-gold">
          <OutsideText text={name} cut />
        </div>
        <div className="truncate text-xs text-sdv-muted">
          {t.versionMark}
          <OutsideText text={shown(entry.version)} />
          {t.versionSeparator}
          {size}
        </div>
        <div className="flex min-w-0 items-center gap-1">
          <span
            className="min-w-0 truncate font-mono text-xs text-sdv-muted"
            title={tooltipText(t.hashTooltip(visibleMarks(hash)))}
          >
            <OutsideText text={hash} />
          </span>
          <button
            type="button"
            className="shrink-0 cursor-pointer text-xs"
            title={t.copyTooltip}
            aria-label={t.copyLabel}
            onClick={() => copyHash(hash)}
          >
            {t.copy}
          </button>
        </div>
        {installing && status && <ProgressBar status={status} />}
      </div>
      <div className="flex shrink-0 flex-col items-end gap-1">
        {!installing && status && (
          <OutsideText text={status.text} cut className="max-w-48 text-xs text-sdv-muted" />
        )}
        {installed ? (
          <span className="font-bold text-sdv-ok">{t.installedMark}</span>
        ) : (
          <Button
            ref={button}
            disabled={installing || !canInstall}
            onFocus={() => (buttonFocused.current = true)}
            onBlur={() => (buttonFocused.current = false)}
            onClick={() => onInstall(entry)}
          >
            {installing ? t.installing : t.install}
          </Button>
        )}
      </div>
    </div>
  );
});
