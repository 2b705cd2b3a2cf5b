// The Mod Browser's installs: starting one or several into the target profile, their console
// lines, and what each card shows of them. The installs under way live in the page's state
// layer (`InstallsUnderWay`), so a showing of the screen finds those that an earlier one
// started, with their progress, and never starts a mod twice; the ends that a showing saw are
// its own.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import type { ModRef } from "../../native/records";
import type { RepositoryClient, ModEntry } from "../../repository";
import type { InstallStatus, InstallsUnderWay } from "../../state/installsUnderWay";
import { failureText } from "../failureText";
import type { DownloadAndInstall, LogFn } from "../props";
import { selectedToInstall } from "./rules";
import { modBrowserTexts as t } from "./texts";

export interface ModInstallsOptions {
  installs: InstallsUnderWay<InstallStatus>;
  client: RepositoryClient;
  target: string;
  onDownloadAndInstall: DownloadAndInstall;
  onShowMessage: (text: string) => void;
  onLog: LogFn;
}

export interface ModInstalls {
  // Whether any install runs, and whether the mod of a hash installs.
  any: boolean;
  installing: (hash: string) => boolean;
  status: (hash: string) => InstallStatus | undefined;
  installOne: (entry: ModEntry) => void;
  installSelected: (
    list: readonly ModEntry[],
    selection: ReadonlySet<string>,
    installed: ReadonlySet<string>,
  ) => Promise<void>;
}

export function useModInstalls(options: ModInstallsOptions): ModInstalls {
  const { installs } = options;
  const running = useSyncExternalStore(installs.subscribe, installs.getSnapshot);
  const [ended, setEnded] = useState<ReadonlyMap<string, InstallStatus>>(() => new Map());
  useEffect(
    () =>
      installs.onEnd((hash, status) => setEnded((current) => new Map(current).set(hash, status))),
    [installs],
  );

  // The callbacks stay the same for the screen's life, so cards are not redrawn for them;
  // they read the latest values through this ref.
  const latest = useRef(options);
  latest.current = options;

  // Starts the install of one entry into a profile unless that mod installs already. Its
  // lines and its end go on when the screen is left.
  const start = useCallback(
    (entry: ModEntry, profileId: string): Promise<unknown> => {
      const { client, onDownloadAndInstall, onLog } = latest.current;
      const { name, version, hash, fileName } = entry;
      const modRef: ModRef = { name, version, hash, file_name: fileName };
      const run = installs.run(hash, async (progress) => {
        onLog(t.logDownloading(name, version));
        try {
          await onDownloadAndInstall(
            profileId,
            client.getDownloadUrl(hash),
            fileName,
            modRef,
            progress,
          );
          onLog(t.logInstalled(name, version));
          return { text: t.statusInstalled, pct: 100 };
        } catch (failure) {
          const message = failureText(failure);
          onLog(t.logInstallFailed(name, message));
          return { text: t.statusFailed(message), pct: 0 };
        }
      });
      return run ?? Promise.resolve();
    },
    [installs],
  );

  const installOne = useCallback(
    (entry: ModEntry) => {
      const { target, onShowMessage } = latest.current;
      if (target === "") {
        onShowMessage(t.selectProfileFirst);
        return;
      }
      void start(entry, target);
    },
    [start],
  );

  const installSelected = useCallback(
    async (
      list: readonly ModEntry[],
      selection: ReadonlySet<string>,
      installed: ReadonlySet<string>,
    ) => {
      const { target } = latest.current;
      const pending = selectedToInstall(list, selection, installed);
      await Promise.all(pending.map((entry) => start(entry, target)));
    },
    [start],
  );

  // A running install's status keeps its object while its share stays, so only the cards
  // whose share moved are drawn again.
  const shown = useRef(new Map<string, InstallStatus>());
  const statuses = useMemo(() => {
    const next = new Map<string, InstallStatus>();
    for (const [hash, pct] of running) {
      const old = shown.current.get(hash);
      next.set(
        hash,
        old && old.text === t.statusDownloading && old.pct === pct
          ? old
          : { text: t.statusDownloading, pct },
      );
    }
    shown.current = next;
    return next;
  }, [running]);

  return {
    any: running.size > 0,
    installing: (hash) => running.has(hash),
    status: (hash) => statuses.get(hash) ?? ended.get(hash),
    installOne,
    installSelected,
  };
}
