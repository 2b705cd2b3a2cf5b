import { useId, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import {
  Button,
  EmojiText,
  emojiParts,
  isolated,
  isSelector,
  loaderVersionText,
  tooltipText,
  visibleMarks,
} from "../components";
import type { SmapiStatus } from "../native/records";
import type { ConsoleLines } from "../state/useConsoleLog";
import {
  CONSOLE_MIN_HEIGHT,
  CONSOLE_START_HEIGHT,
  dragCap,
  dragHeight,
  keyHeight,
} from "./consoleHeight";
import { DUCK_EVENT, createDuckCounter } from "./duck";
import { TABS, type TabId } from "./tabs";
import { frameTexts as t } from "./texts";

export interface AppLayoutProps {
  activeTab: TabId;
  onTabChange: (id: TabId) => void;
  smapiInfo: SmapiStatus | null;
  consoleLines: ConsoleLines;
  onClearConsole: () => void;
  children: ReactNode;
}

// The badge is hidden from assistive technology: its tab is named "SMAPI" alone and
// described by the badge's tooltip, which `id` holds. The version comes from the game's
// files: it is marked and cut, and isolated inside the tooltip.
function SmapiBadge({ info, id }: { info: SmapiStatus; id: string }) {
  const installed = info.installed;
  const version = info.version === null ? null : loaderVersionText(info.version);
  const description = installed ? t.smapiTooltip(version) : t.smapiNotDetected;
  const tooltip = installed
    ? tooltipText(t.smapiTooltip(version === null ? null : isolated(version)))
    : t.smapiNotDetected;
  return (
    <>
      <span
        aria-hidden="true"
        className={`ml-1 font-bold leading-none ${installed ? "text-sdv-ok" : "text-sdv-warn"}`}
        style={{ fontSize: "0.75rem" }}
        title={tooltip}
      >
        {installed ? t.smapiInstalled : t.smapiMissing}
      </span>
      <span id={id} hidden>
        {description}
      </span>
    </>
  );
}

function Header({
  activeTab,
  onTabChange,
  smapiInfo,
}: Pick<AppLayoutProps, "activeTab" | "onTabChange" | "smapiInfo">) {
  const badgeId = useId();
  return (
    <header className="shrink-0 border-b-4 border-sdv-copper bg-sdv-bark shadow-sdv-ledge">
      <div className="flex h-[52px] items-center px-4">
        <div className="flex shrink-0 items-center gap-2">
          <span aria-hidden="true" className="text-2xl">
            {t.logoGlyph}
          </span>
          <h1 className="sdv-page-title" style={{ fontSize: "0.45rem", lineHeight: 1.4 }}>
            {t.logo}
          </h1>
        </div>
        {/* Below 960 px the tabs sit closer, so that all six fit whole from the smallest window
            (800 px) up; the bar still scrolls sideways when they do not, without a scroll bar
            over their underline. */}
        <nav className="ml-4 flex h-full min-w-0 flex-1 gap-2 overflow-x-auto min-[960px]:ml-16 min-[960px]:gap-4 [&::-webkit-scrollbar]:h-0">
          {TABS.map((tab) => {
            const active = tab.id === activeTab;
            return (
              <button
                key={tab.id}
                type="button"
                aria-current={active ? "page" : undefined}
                aria-label={tab.label}
                aria-describedby={tab.id === "smapi" && smapiInfo ? badgeId : undefined}
                className={`flex h-full shrink-0 cursor-pointer items-center gap-1.5 px-2 font-pixel-body min-[960px]:px-4 ${
                  active ? "sdv-nav-active" : "sdv-nav-inactive"
                }`}
                style={{ fontSize: "1.1rem" }}
                onClick={() => onTabChange(tab.id)}
              >
                <span aria-hidden="true">
                  <EmojiText text={tab.icon} />
                </span>
                {/* The badge sits 0.25rem after the label, outside the parts' gap. */}
                <span className="flex items-center">
                  <span>{tab.label}</span>
                  {tab.id === "smapi" && smapiInfo && <SmapiBadge info={smapiInfo} id={badgeId} />}
                </span>
              </button>
            );
          })}
        </nav>
      </div>
    </header>
  );
}

// One console line as a row of its own; white space kept and wrapped, words broken anywhere.
// The program writes no line break into a console message, so a control character in one
// came with an outside text (a name, a version, a server's text): it is shown as a visible
// mark and never starts what would look like a row of its own.
function lineRow(line: string): HTMLDivElement {
  const row = document.createElement("div");
  row.className = "overflow-x-clip break-all whitespace-pre-wrap";
  for (const part of emojiParts(visibleMarks(line))) {
    if (isSelector(part))
      row.append(Object.assign(document.createElement("span"), { textContent: part }));
    else row.append(part);
  }
  return row;
}

function emptyRow(): HTMLDivElement {
  const row = document.createElement("div");
  row.className = "text-sdv-faded";
  row.textContent = t.noOutput;
  return row;
}

// The console's line area. Lines are only ever appended (or all cleared), so new lines are
// added to the rows already drawn instead of drawing the whole list again; the area follows
// the output once per frame.
function ConsoleLineArea({ lines }: { lines: ConsoleLines }) {
  const area = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    let shown = 0;
    let clears = lines.clears();
    let frame = 0;
    const follow = () => {
      frame = 0;
      el.scrollTop = el.scrollHeight;
    };
    const draw = () => {
      const all = lines.lines();
      if (lines.clears() !== clears) {
        clears = lines.clears();
        shown = 0;
      }
      if (all.length === 0) {
        el.replaceChildren(emptyRow());
      } else {
        if (shown === 0) el.replaceChildren();
        const rows = document.createDocumentFragment();
        for (; shown < all.length; shown++) rows.append(lineRow(all[shown]!));
        el.append(rows);
      }
    };
    draw();
    follow();
    const unsubscribe = lines.subscribe(() => {
      draw();
      frame ||= requestAnimationFrame(follow);
    });
    return () => {
      unsubscribe();
      cancelAnimationFrame(frame);
    };
  }, [lines]);
  return (
    <div
      ref={area}
      className="min-h-0 flex-1 overflow-y-auto px-3 py-2 font-pixel-body text-sdv-muted"
      style={{ fontSize: "0.9rem", lineHeight: 1.5 }}
    />
  );
}

function ConsolePanel({
  lines,
  height,
  onClear,
  onResize,
}: {
  lines: ConsoleLines;
  height: number;
  onClear: () => void;
  onResize: (height: number) => void;
}) {
  function startDrag(event: React.MouseEvent) {
    event.preventDefault();
    const startY = event.clientY;
    const cap = dragCap(window.innerHeight);
    const move = (e: MouseEvent) => onResize(dragHeight(height, startY, e.clientY, cap));
    const stop = () => {
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", stop);
    };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", stop);
  }

  // The arrow keys move the handle as a drag does, within the same bounds.
  function resizeByKey(event: React.KeyboardEvent) {
    const next = keyHeight(height, event.key, dragCap(window.innerHeight));
    if (next === null) return;
    event.preventDefault();
    onResize(next);
  }

  return (
    <section
      aria-label={t.consoleTitle}
      className="flex w-full shrink-0 flex-col border-t-[3px] border-sdv-gold bg-sdv-soil"
      style={{ height }}
    >
      <div
        role="separator"
        tabIndex={0}
        aria-orientation="horizontal"
        aria-label={t.consoleHandle}
        aria-valuemin={CONSOLE_MIN_HEIGHT}
        aria-valuenow={height}
        className="sdv-console-handle w-full shrink-0"
        onMouseDown={startDrag}
        onKeyDown={resizeByKey}
      />
      <div
        className="flex shrink-0 items-center justify-between border-b-2 border-sdv-copper bg-sdv-bark px-3 py-1 font-pixel-body"
        style={{ fontSize: "0.85rem" }}
      >
        <span className="text-sdv-gold">{t.consoleTitle}</span>
        <Button
          variant="secondary"
          style={{ padding: "0.1rem 0.5rem", fontSize: "0.8rem" }}
          onClick={onClear}
        >
          {t.clear}
        </Button>
      </div>
      <ConsoleLineArea lines={lines} />
    </section>
  );
}

export function AppLayout({
  activeTab,
  onTabChange,
  smapiInfo,
  consoleLines,
  onClearConsole,
  children,
}: AppLayoutProps) {
  const [consoleOpen, setConsoleOpen] = useState(false);
  const [consoleHeight, setConsoleHeight] = useState(CONSOLE_START_HEIGHT);
  const [duckShown, setDuckShown] = useState(false);
  const [duckClick] = useState(() =>
    createDuckCounter({
      show: (message) => {
        setDuckShown(true);
        setConsoleOpen(true);
        window.dispatchEvent(new CustomEvent(DUCK_EVENT, { detail: message }));
      },
      hide: () => setDuckShown(false),
    }),
  );

  return (
    <div className="sdv-bg-pattern flex h-screen flex-col text-sdv-text">
      <Header activeTab={activeTab} onTabChange={onTabChange} smapiInfo={smapiInfo} />
      <main
        className="min-h-0 min-w-0 flex-1 overflow-y-auto px-2 pt-4 pb-8"
        style={{ scrollbarGutter: "stable" }}
      >
        {children}
      </main>
      {consoleOpen && (
        <ConsolePanel
          lines={consoleLines}
          height={consoleHeight}
          onClear={onClearConsole}
          onResize={setConsoleHeight}
        />
      )}
      <footer
        className="flex w-full shrink-0 items-center justify-between border-t-[3px] border-sdv-copper bg-sdv-bark px-4 py-2 font-pixel-body"
        style={{ fontSize: "0.75rem" }}
      >
        <div className="flex items-center gap-2">
          <span
            className="cursor-pointer text-sdv-muted select-none"
            title={t.version}
            onClick={duckClick}
          >
            {t.version}
          </span>
          {duckShown && (
            <span className="sdv-duck" style={{ fontSize: "1.25rem" }} title={t.duckTooltip}>
              {t.duck}
            </span>
          )}
          <span aria-hidden="true" className="text-sdv-muted select-none" title={t.sproutTooltip}>
            {t.sprout}
          </span>
        </div>
        <Button
          variant="secondary"
          style={{ padding: "0.2rem 0.75rem", fontSize: "0.85rem" }}
          onClick={() => setConsoleOpen((open) => !open)}
        >
          {consoleOpen ? t.consoleOpen : t.consoleClosed}
        </Button>
      </footer>
    </div>
  );
}
