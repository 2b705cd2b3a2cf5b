import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Button, Card } from "../../components";
import type { ModRef } from "../../native/records";
import { RepositoryClient, type ModEntry } from "../../repository";
import { ModCard, type InstallStatus } from "./ModCard";
import { ProfileMenu } from "./ProfileMenu";
import { failureText } from "../failureText";
import { countToInstall, installedHashes, selectedToInstall } from "./rules";
import { modBrowserTexts as t } from "./texts";
import { WindowedList } from "./WindowedList";
import type { ModBrowserPageProps } from "../props";

function withItem<T>(set: ReadonlySet<T>, item: T, present: boolean): Set<T> {
  const next = new Set(set);
  if (present) next.add(item);
  else next.delete(item);
  return next;
}

// The space between two cards, in pixels (0.75rem).
const CARD_GAP = 12;

const cardKey = (entry: ModEntry, index: number) =>
  typeof entry.hash === "string" ? entry.hash : `#${index}`;

export function ModBrowserPage({
  backendUrl,
  activeProfile,
  profiles,
  onDownloadAndInstall,
  onShowMessage,
  onLog,
}: ModBrowserPageProps) {
  const [list, setList] = useState<ModEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [installing, setInstalling] = useState<ReadonlySet<string>>(() => new Set());
  const [status, setStatus] = useState<ReadonlyMap<string, InstallStatus>>(() => new Map());
  const [selection, setSelection] = useState<ReadonlySet<string>>(() => new Set());
  const [target, setTarget] = useState(() => activeProfile?.id ?? "");
  const [menuOpen, setMenuOpen] = useState(false);

  // An empty target follows the active profile at once.
  if (target === "" && activeProfile) setTarget(activeProfile.id);

  const client = useMemo(() => new RepositoryClient(backendUrl), [backendUrl]);
  const installed = useMemo(() => installedHashes(profiles, target), [profiles, target]);

  // The install callbacks stay the same for the screen's life, so cards are not redrawn
  // for them; they read the latest values through this ref.
  const latest = useRef({ client, target, onDownloadAndInstall, onShowMessage, onLog });
  latest.current = { client, target, onDownloadAndInstall, onShowMessage, onLog };

  const lastList = useRef<ModEntry[]>([]);
  // The fetch under way, ended when the screen is left or the server's address changes, so
  // that a stalled list holds none of the web view's few connections to the server.
  const listFetch = useRef<AbortController | null>(null);
  const fetchList = useCallback(async () => {
    const log = latest.current.onLog;
    listFetch.current?.abort();
    const fetch = new AbortController();
    listFetch.current = fetch;
    log(t.logFetching);
    setLoading(true);
    setError(null);
    // The entries are shown as they arrive; a fetch that fails brings back the last list.
    const previous = lastList.current;
    try {
      const mods = await client.listMods(setList, fetch.signal);
      if (fetch.signal.aborted) return;
      lastList.current = mods;
      setList(mods);
      log(t.logLoaded(mods.length));
    } catch (failure) {
      if (fetch.signal.aborted) return;
      setList(previous);
      const message = failureText(failure, t.connectFailed);
      setError(message);
      log(t.logLoadFailed(message));
    } finally {
      if (!fetch.signal.aborted) setLoading(false);
    }
  }, [client]);

  useEffect(() => {
    void fetchList();
    return () => listFetch.current?.abort();
  }, [fetchList]);

  const setProgress = useCallback((hash: string, text: string, pct: number) => {
    setStatus((current) => {
      const old = current.get(hash);
      if (old && old.text === text && old.pct === pct) return current;
      return new Map(current).set(hash, { text, pct });
    });
  }, []);

  // Progress events arrive per received chunk, many per frame: the latest share of each
  // download is kept here and drawn once per animation frame.
  const pendingProgress = useRef(new Map<string, number>());
  const progressFrame = useRef(0);
  useEffect(() => () => cancelAnimationFrame(progressFrame.current), []);

  const reportProgress = useCallback((hash: string, pct: number) => {
    pendingProgress.current.set(hash, pct);
    if (progressFrame.current !== 0) return;
    progressFrame.current = requestAnimationFrame(() => {
      progressFrame.current = 0;
      const updates = [...pendingProgress.current];
      pendingProgress.current.clear();
      setStatus((current) => {
        let next: Map<string, InstallStatus> | null = null;
        for (const [hash, pct] of updates) {
          const old = current.get(hash);
          if (old && old.text === t.statusDownloading && old.pct === pct) continue;
          next ??= new Map(current);
          next.set(hash, { text: t.statusDownloading, pct });
        }
        return next ?? current;
      });
    });
  }, []);

  // The end of an install replaces its status at once; a share not yet drawn is dropped.
  const endInstall = useCallback(
    (hash: string, text: string, pct: number) => {
      pendingProgress.current.delete(hash);
      setProgress(hash, text, pct);
    },
    [setProgress],
  );

  const runInstall = useCallback(
    async (entry: ModEntry, profileId: string) => {
      const { client, onDownloadAndInstall, onLog } = latest.current;
      const { name, version, hash, fileName } = entry;
      setInstalling((current) => withItem(current, hash, true));
      setProgress(hash, t.statusDownloading, 0);
      onLog(t.logDownloading(name, version));
      const modRef: ModRef = { name, version, hash, file_name: fileName };
      try {
        await onDownloadAndInstall(
          profileId,
          client.getDownloadUrl(hash),
          fileName,
          modRef,
          (pct) => reportProgress(hash, pct),
        );
        endInstall(hash, t.statusInstalled, 100);
        onLog(t.logInstalled(name, version));
      } catch (failure) {
        const message = failureText(failure);
        endInstall(hash, t.statusFailed(message), 0);
        onLog(t.logInstallFailed(name, message));
      } finally {
        setInstalling((current) => withItem(current, hash, false));
      }
    },
    [setProgress, reportProgress, endInstall],
  );

  const installOne = useCallback(
    (entry: ModEntry) => {
      const profileId = latest.current.target;
      if (profileId === "") {
        latest.current.onShowMessage(t.selectProfileFirst);
        return;
      }
      void runInstall(entry, profileId);
    },
    [runInstall],
  );

  const toggle = useCallback((hash: string, selected: boolean) => {
    setSelection((current) => withItem(current, hash, selected));
  }, []);

  // The button's count is worked out from the ticks alone, so a tick costs the same in a
  // list of any length; the entries themselves are taken in list order when it is pressed.
  const listed = useMemo(() => new Set(list.map((entry) => entry.hash)), [list]);
  const pendingCount = useMemo(
    () => countToInstall(listed, selection, installed),
    [listed, selection, installed],
  );
  const installSelected = async () => {
    if (target === "") {
      onShowMessage(t.selectProfileFirst);
      return;
    }
    const pending = selectedToInstall(list, selection, installed);
    setSelection(new Set());
    await Promise.all(pending.map((entry) => runInstall(entry, target)));
  };

  return (
    <div className="flex flex-col gap-4">
      <div className="flex items-center justify-between gap-4">
        <h2 className="sdv-page-title">{t.title}</h2>
        <Button className="min-w-28" disabled={loading} onClick={() => void fetchList()}>
          {loading ? t.refreshing : t.refresh}
        </Button>
      </div>

      <Card className="z-10 flex flex-wrap items-center gap-3">
        <span className="text-sdv-muted">{t.installInto}</span>
        <ProfileMenu
          profiles={profiles}
          target={target}
          open={menuOpen}
          onOpenChange={setMenuOpen}
          onChoose={setTarget}
        />
        {pendingCount > 0 && (
          <Button
            className="ml-auto"
            disabled={installing.size > 0}
            onClick={() => void installSelected()}
          >
            {t.installSelected(pendingCount)}
          </Button>
        )}
      </Card>

      {error !== null && <div className="sdv-error">{t.error(error)}</div>}
      {loading && <p className="sdv-blink text-sdv-muted">{t.loadingMods}</p>}
      {!loading && list.length === 0 && error === null && (
        <Card className="text-center text-sdv-muted">{t.empty}</Card>
      )}

      <WindowedList
        items={list}
        gap={CARD_GAP}
        itemKey={cardKey}
        renderItem={(entry) => (
          <ModCard
            entry={entry}
            installed={installed.has(entry.hash)}
            installing={installing.has(entry.hash)}
            selected={selection.has(entry.hash)}
            status={status.get(entry.hash)}
            canInstall={target !== ""}
            onToggle={toggle}
            onInstall={installOne}
          />
        )}
      />
    </div>
  );
}
