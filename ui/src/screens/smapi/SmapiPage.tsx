import {
  Button,
  Card,
  CardHeading,
  EmojiText,
  LOADER_VERSION_CHARS,
  loaderVersionText,
  OutsideText,
} from "../../components";
import type { SmapiStatus } from "../../native/records";
import { SMAPI_MANUAL_DOWNLOAD_URL } from "./releases";
import { smapiTexts as t } from "./texts";
import { useSmapiScreen, type SmapiScreen } from "./useSmapiScreen";
import type { SmapiPageProps } from "../props";

const STATUS_ICON = { fontSize: "1.25rem" };
const STATUS_WORDS = { fontSize: "1rem" };
const LINE = { fontSize: "0.9rem" };

function StatusWords({ icon, words, colour }: { icon: string; words: string; colour: string }) {
  return (
    <div className="flex items-center gap-2 font-pixel-body">
      <span style={STATUS_ICON}>
        <EmojiText text={icon} />
      </span>
      <span className={`font-bold ${colour}`} style={STATUS_WORDS}>
        {words}
      </span>
    </div>
  );
}

function PathLine({ path }: { path: string | null }) {
  if (path === null) return null;
  return (
    <p className="overflow-x-clip font-pixel-body text-sdv-muted" style={LINE}>
      {t.pathLabel}
      <span className="font-mono break-all" style={{ fontSize: "0.7rem" }}>
        <OutsideText text={path} />
      </span>
    </p>
  );
}

// A version read from the game's files or answered by the release query, cut to a bound.
function Version({ value, colour }: { value: string; colour: string }) {
  return (
    <OutsideText text={value} chars={LOADER_VERSION_CHARS} className={`font-mono ${colour}`} />
  );
}

// The install or update button with the manual-download link under it.
function InstallAction({ label, screen }: { label: string; screen: SmapiScreen }) {
  return (
    <div className="flex flex-col gap-2">
      <Button
        className="w-full"
        disabled={screen.installing || screen.latestVersion === null}
        onClick={screen.install}
      >
        {label}
      </Button>
      <a
        href={SMAPI_MANUAL_DOWNLOAD_URL}
        target="_blank"
        rel="noreferrer"
        className="text-center font-pixel-body text-sdv-muted underline hover:text-sdv-gold"
        style={{ fontSize: "0.85rem" }}
      >
        {t.manualLink}
      </a>
    </div>
  );
}

function OutdatedDisplay({ status, screen }: { status: SmapiStatus; screen: SmapiScreen }) {
  return (
    <div className="flex flex-col gap-2">
      <StatusWords icon={t.warningIcon} words={t.outdated} colour="text-sdv-warn" />
      <p className="overflow-x-clip font-pixel-body" style={LINE}>
        <span className="text-sdv-muted">{t.installedLabel}</span>{" "}
        <Version value={status.version ?? ""} colour="text-sdv-warn" />
        {t.versionSeparator}
        <span className="text-sdv-muted">{t.latestLabel}</span>{" "}
        <Version value={screen.latestVersion ?? ""} colour="text-sdv-ok" />
      </p>
      <PathLine path={status.path} />
      <InstallAction label={screen.installing ? t.updating : t.update} screen={screen} />
    </div>
  );
}

function InstalledDisplay({ status, upToDate }: { status: SmapiStatus; upToDate: boolean }) {
  return (
    <div className="flex flex-col gap-2">
      <StatusWords
        icon={t.okIcon}
        words={upToDate ? t.installed + t.andUpToDate : t.installed}
        colour="text-sdv-ok"
      />
      {status.version !== null && status.version !== "" && (
        <p className="overflow-x-clip font-pixel-body" style={LINE}>
          <span className="text-sdv-muted">{t.versionLabel}</span>{" "}
          <Version value={status.version} colour="text-sdv-ok" />
          {upToDate && t.latestMark}
        </p>
      )}
      <PathLine path={status.path} />
    </div>
  );
}

function NotInstalledDisplay({ screen }: { screen: SmapiScreen }) {
  return (
    <div className="flex flex-col gap-2">
      <StatusWords icon={t.warningIcon} words={t.notDetected} colour="text-sdv-warn" />
      <p className="font-pixel-body text-sdv-muted" style={LINE}>
        {t.notFoundHelp}
      </p>
      <InstallAction
        label={
          screen.installing
            ? t.installing
            : t.install(
                screen.latestVersion === null ? null : loaderVersionText(screen.latestVersion),
              )
        }
        screen={screen}
      />
    </div>
  );
}

function StatusDisplay({ screen }: { screen: SmapiScreen }) {
  const status = screen.smapiStatus;
  if (status === null) {
    return (
      <p className="sdv-blink font-pixel-body text-sdv-muted" style={STATUS_WORDS}>
        {t.waiting}
      </p>
    );
  }
  if (!status.installed) return <NotInstalledDisplay screen={screen} />;
  if (screen.outdated) return <OutdatedDisplay status={status} screen={screen} />;
  return <InstalledDisplay status={status} upToDate={screen.upToDate} />;
}

function InstallProgress({ pct }: { pct: number | null }) {
  const full = pct === 100;
  return (
    <div className="flex flex-col gap-1">
      <p className="font-pixel-body" style={LINE}>
        {full ? t.installingPhase : t.downloading}
      </p>
      <div className="sdv-progress-track" role="progressbar">
        <div
          className={full ? "sdv-progress-fill" : "sdv-progress-fill sdv-progress-indeterminate"}
          style={full ? { width: "100%" } : undefined}
        />
      </div>
    </div>
  );
}

export function SmapiPage(props: SmapiPageProps) {
  const screen = useSmapiScreen(props);
  const busy = screen.detecting || screen.checkingLatest;
  const result = screen.installResult;
  return (
    <div className="flex flex-col gap-4">
      <h2 className="sdv-page-title">
        <EmojiText text={t.title} />
      </h2>
      <Card as="section" className="flex max-w-md flex-col gap-3">
        <div className="flex items-center justify-between gap-2">
          <CardHeading>{t.detectionHeading}</CardHeading>
          <Button disabled={busy || screen.installing} onClick={screen.recheck}>
            {busy ? t.checking : t.recheck}
          </Button>
        </div>
        {screen.installing && <InstallProgress pct={screen.installPct} />}
        {result && !screen.installing && (
          <div className={result.type === "success" ? "sdv-success" : "sdv-error"}>
            <OutsideText
              text={(result.type === "success" ? t.successMark : t.errorMark) + result.message}
            />
          </div>
        )}
        <StatusDisplay screen={screen} />
      </Card>
      <Card as="section" className="flex max-w-md flex-col gap-3">
        <CardHeading>{t.aboutHeading}</CardHeading>
        <p className="font-pixel-body text-sdv-muted" style={LINE}>
          {t.aboutLoader}
        </p>
        <p className="font-pixel-body text-sdv-muted" style={LINE}>
          {t.aboutLauncher}
        </p>
      </Card>
    </div>
  );
}
