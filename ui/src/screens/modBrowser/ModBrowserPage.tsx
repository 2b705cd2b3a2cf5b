import { useCallback, useEffect, useId, useMemo, useRef, useState } from "react";
import { Button, Card, EmojiText, OutsideText } from "../../components";
import { RepositoryClient, type ModEntry } from "../../repository";
import { ModCard } from "./ModCard";
import { ProfileMenu } from "./ProfileMenu";
import { failureText } from "../failureText";
import { countToInstall, installedHashes } from "./rules";
import { useModInstalls } from "./useModInstalls";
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
  modInstalls,
  onLog,
}: ModBrowserPageProps) {
  const [list, setList] = useState<ModEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [selection, setSelection] = useState<ReadonlySet<string>>(() => new Set());
  const [target, setTarget] = useState(() => activeProfile?.id ?? "");
  const [menuOpen, setMenuOpen] = useState(false);
  const menuLabel = useId();

  // An empty target follows the active profile at once.
  if (target === "" && activeProfile) setTarget(activeProfile.id);

  const client = useMemo(() => new RepositoryClient(backendUrl), [backendUrl]);
  const installed = useMemo(() => installedHashes(profiles, target), [profiles, target]);

  // The list fetch reads the newest log function through this ref.
  const latest = useRef({ onLog });
  latest.current = { onLog };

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

  const installs = useModInstalls({
    installs: modInstalls,
    client,
    target,
    onDownloadAndInstall,
    onShowMessage,
    onLog,
  });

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
  const installSelected = () => {
    if (target === "") {
      onShowMessage(t.selectProfileFirst);
      return;
    }
    setSelection(new Set());
    void installs.installSelected(list, selection, installed);
  };

  return (
    <div className="flex flex-col gap-4">
      <div className="flex items-center justify-between gap-4">
        <h2 className="sdv-page-title">
          <EmojiText text={t.title} />
        </h2>
        <Button className="min-w-28" disabled={loading} onClick={() => void fetchList()}>
          {loading ? t.refreshing : t.refresh}
        </Button>
      </div>

      <Card className="z-10 flex flex-wrap items-center gap-3">
        <span id={menuLabel} className="text-sdv-muted">
          {t.installInto}
        </span>
        <ProfileMenu
          profiles={profiles}
          target={target}
          open={menuOpen}
          onOpenChange={setMenuOpen}
          onChoose={setTarget}
          labelledBy={menuLabel}
        />
        {pendingCount > 0 && (
          <Button className="ml-auto" disabled={installs.any} onClick={installSelected}>
            {t.installSelected(pendingCount)}
          </Button>
        )}
      </Card>

      {error !== null && (
        <div className="sdv-error">
          <OutsideText text={t.error(error)} />
        </div>
      )}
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
            installing={installs.installing(entry.hash)}
            selected={selection.has(entry.hash)}
            status={installs.status(entry.hash)}
            canInstall={target !== ""}
            onToggle={toggle}
            onInstall={installs.installOne}
          />
        )}
      />
    </div>
  );
}
