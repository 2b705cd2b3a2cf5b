import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import type { SmapiStatus } from "../native/records";
import { CONSOLE_START_HEIGHT, dragCap, dragHeight } from "./consoleHeight";
import { DUCK_EVENT, createDuckCounter } from "./duck";
import { TABS, type TabId } from "./tabs";
import { frameTexts as t } from "./texts";

export interface AppLayoutProps {
  activeTab: TabId;
  onTabChange: (id: TabId) => void;
  smapiInfo: SmapiStatus | null;
  consoleLines?: string[];
  onClearConsole: () => void;
  children: ReactNode;
}

function SmapiBadge({ info }: { info: SmapiStatus }) {
  const installed = info.installed;
  return (
    <span
      className={`ml-1 font-bold leading-none ${installed ? "text-green-400" : "text-yellow-400"}`}
      style={{ fontSize: "0.75rem" }}
      title={installed ? t.smapiTooltip(info.version) : t.smapiNotDetected}
    >
      {installed ? t.smapiInstalled : t.smapiMissing}
    </span>
  );
}

function Header({
  activeTab,
  onTabChange,
  smapiInfo,
}: Pick<AppLayoutProps, "activeTab" | "onTabChange" | "smapiInfo">) {
  return (
    <header className="shrink-0 border-b-4 border-[#c87830] bg-[#3a2010] shadow-[0_4px_0_#1e0e04]">
      <div className="flex h-[52px] items-center px-4">
        <div className="flex shrink-0 items-center gap-2">
          <span aria-hidden="true" className="text-2xl">
            {t.logoGlyph}
          </span>
          <h1 className="sdv-page-title" style={{ fontSize: "0.45rem", lineHeight: 1.4 }}>
            {t.logo}
          </h1>
        </div>
        <nav className="ml-16 flex h-full min-w-0 flex-1 gap-4 overflow-x-auto">
          {TABS.map((tab) => {
            const active = tab.id === activeTab;
            return (
              <button
                key={tab.id}
                type="button"
                aria-current={active ? "page" : undefined}
                className={`flex h-full shrink-0 cursor-pointer items-center gap-1.5 px-4 font-pixel-body ${
                  active ? "sdv-nav-active" : "sdv-nav-inactive"
                }`}
                style={{ fontSize: "1.1rem" }}
                onClick={() => onTabChange(tab.id)}
              >
                <span aria-hidden="true">{tab.icon}</span>
                {/* The badge sits 0.25rem after the label, outside the parts' gap. */}
                <span className="flex items-center">
                  <span>{tab.label}</span>
                  {tab.id === "smapi" && smapiInfo && <SmapiBadge info={smapiInfo} />}
                </span>
              </button>
            );
          })}
        </nav>
      </div>
    </header>
  );
}

function ConsolePanel({
  lines,
  height,
  onClear,
  onResize,
}: {
  lines: string[];
  height: number;
  onClear: () => void;
  onResize: (height: number) => void;
}) {
  const area = useRef<HTMLDivElement>(null);
  // Follows the output: the newest line stays in view, also when the console opens.
  useLayoutEffect(() => {
    const el = area.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [lines]);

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

  return (
    <section
      aria-label={t.consoleTitle}
      className="flex w-full shrink-0 flex-col border-t-[3px] border-sdv-gold bg-[#2a1a08]"
      style={{ height }}
    >
      <div className="sdv-console-handle w-full shrink-0" onMouseDown={startDrag} />
      <div
        className="flex shrink-0 items-center justify-between border-b-2 border-[#c87830] bg-[#3a2010] px-3 py-1 font-pixel-body"
        style={{ fontSize: "0.85rem" }}
      >
        <span className="text-sdv-gold">{t.consoleTitle}</span>
        <button
          type="button"
          className="sdv-btn-secondary"
          style={{ padding: "0.1rem 0.5rem", fontSize: "0.8rem" }}
          onClick={onClear}
        >
          {t.clear}
        </button>
      </div>
      <div
        ref={area}
        className="min-h-0 flex-1 overflow-y-auto px-3 py-2 font-pixel-body text-[#c8a878]"
        style={{ fontSize: "0.9rem", lineHeight: 1.5 }}
      >
        {lines.length === 0 ? (
          <div className="text-[#7a5a38]">{t.noOutput}</div>
        ) : (
          lines.map((line, i) => (
            <div key={i} className="break-all whitespace-pre-wrap">
              {line}
            </div>
          ))
        )}
      </div>
    </section>
  );
}

export function AppLayout({
  activeTab,
  onTabChange,
  smapiInfo,
  consoleLines = [],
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
        className="flex w-full shrink-0 items-center justify-between border-t-[3px] border-[#c87830] bg-[#3a2010] px-4 py-2 font-pixel-body"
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
        <button
          type="button"
          className="sdv-btn-secondary"
          style={{ padding: "0.2rem 0.75rem", fontSize: "0.85rem" }}
          onClick={() => setConsoleOpen((open) => !open)}
        >
          {consoleOpen ? t.consoleOpen : t.consoleClosed}
        </button>
      </footer>
    </div>
  );
}
