// The SMAPI screen's state and operations: the detection, the release query and the install.
// All of it but the install belongs to one showing of the screen; operations that outlive the
// showing still run to their end and write their console lines.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { flushSync } from "react-dom";
import type { SmapiStatus } from "../../native/records";
import { SMAPI_INSTALL_KEY, type SmapiInstallEnd } from "../../state/installsUnderWay";
import { smapiLines, smapiTexts } from "./texts";
import { compareVersions } from "./compareVersions";
import { failureText } from "../failureText";
import type { SmapiPageProps } from "../props";
import { queryLatestRelease } from "./latestRelease";
import { smapiInstallerUrl } from "./releases";

export interface InstallResult {
  type: "success" | "error";
  message: string;
}

export interface SmapiScreen {
  smapiStatus: SmapiStatus | null;
  detecting: boolean;
  latestVersion: string | null;
  checkingLatest: boolean;
  installing: boolean;
  installPct: number | null;
  installResult: InstallResult | null;
  outdated: boolean;
  upToDate: boolean;
  recheck: () => void;
  install: () => void;
}

// Whether the installed version is older than the latest one (below 0), or not (0 and
// above); null when either version is unknown.
function versionStanding(status: SmapiStatus | null, latest: string | null): number | null {
  if (!status?.installed || status.version === null || latest === null) return null;
  return compareVersions(status.version, latest);
}

export function useSmapiScreen({
  onDetectSmapi,
  onInstallSmapi,
  onNativeFetch,
  smapiInstalls,
  onLog,
}: SmapiPageProps): SmapiScreen {
  const [smapiStatus, setSmapiStatus] = useState<SmapiStatus | null>(null);
  const [detecting, setDetecting] = useState(false);
  const [latestVersion, setLatestVersion] = useState<string | null>(null);
  const [checkingLatest, setCheckingLatest] = useState(false);
  const running = useSyncExternalStore(smapiInstalls.subscribe, smapiInstalls.getSnapshot);
  const installing = running.has(SMAPI_INSTALL_KEY);
  const installPct = running.get(SMAPI_INSTALL_KEY) ?? null;
  const [installResult, setInstallResult] = useState<InstallResult | null>(null);
  const log = (message: string) => onLog?.(message);

  // The detection writes its own console line; it leaves the header's badge alone.
  async function detect(): Promise<void> {
    setDetecting(true);
    try {
      setSmapiStatus(await onDetectSmapi());
    } finally {
      setDetecting(false);
    }
  }

  // The showing's release queries: leaving the screen cancels the one under way.
  const leaving = useRef(new AbortController());
  useEffect(() => {
    const showing = new AbortController();
    leaving.current = showing;
    return () => showing.abort();
  }, []);

  async function checkLatest(): Promise<void> {
    const signal = leaving.current.signal;
    setCheckingLatest(true);
    try {
      const answer = await queryLatestRelease(onNativeFetch, signal);
      // A query cancelled by leaving the screen tells nobody anything.
      if (signal.aborted) return;
      if (answer.kind === "status") {
        log(smapiLines.latestStatus(answer.status));
      } else if (answer.kind === "failed") {
        log(smapiLines.latestFailed(answer.message));
      } else if (answer.version !== "") {
        setLatestVersion(answer.version);
        log(smapiLines.latest(answer.version));
      }
    } finally {
      setCheckingLatest(false);
    }
  }

  // The detection goes out first; neither waits for the other.
  function detectAndQuery() {
    void detect();
    void checkLatest();
  }

  // The install runs in the page's state layer: it goes on when the screen is left, and a
  // showing that finds it running offers no second one. Whichever showing is there when it
  // ends shows its outcome.
  function installVersion(version: string): void {
    const run = smapiInstalls.run(SMAPI_INSTALL_KEY, async (progress): Promise<SmapiInstallEnd> => {
      log(smapiLines.downloading(version));
      try {
        await onInstallSmapi(smapiInstallerUrl(version), (pct) => {
          // The full bar starts the install phase: it is drawn at once, even when the answer
          // arrives together with the last progress event and would be drawn with it.
          if (pct === 100) flushSync(() => progress(pct));
          else progress(pct);
        });
      } catch (failure) {
        const message = failureText(failure);
        log(smapiLines.installFailed(message));
        return { type: "error", message, status: null };
      }
      log(smapiLines.installed(version));
      const status = await onDetectSmapi();
      return { type: "success", message: smapiTexts.installedSuccessfully(version), status };
    });
    if (run) setInstallResult(null);
  }

  useEffect(
    () =>
      smapiInstalls.onEnd((_key, end) => {
        setInstallResult({ type: end.type, message: end.message });
        if (end.status) setSmapiStatus(end.status);
      }),
    [smapiInstalls],
  );

  // Runs once for each showing of the screen.
  useEffect(detectAndQuery, []);

  const standing = versionStanding(smapiStatus, latestVersion);
  return {
    smapiStatus,
    detecting,
    latestVersion,
    checkingLatest,
    installing,
    installPct,
    installResult,
    outdated: standing !== null && standing < 0,
    upToDate: standing !== null && standing >= 0,
    recheck: detectAndQuery,
    install: () => {
      if (latestVersion !== null) installVersion(latestVersion);
    },
  };
}
