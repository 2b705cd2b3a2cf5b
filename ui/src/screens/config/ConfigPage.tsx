import { useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import {
  Button,
  Card,
  CardHeading,
  EmojiText,
  OutsideText,
  PartsText,
  type TextParts,
} from "../../components";
import { RepositoryClient } from "../../repository";
import { throttledText } from "../../state/shownWork";
import { exportProfile } from "./exportProfile";
import { importProfileFile } from "./importProfileFile";
import type { ImportRow } from "./importSummary";
import { configTexts as t } from "./texts";
import type { ConfigPageProps } from "../props";
import { useOneAtATime } from "../useOneAtATime";

function Explanation({ children }: { children: ReactNode }) {
  return (
    <p className="mb-3 text-sdv-muted" style={{ fontSize: "0.9rem" }}>
      {children}
    </p>
  );
}

function Message({ children, keepLines }: { children: ReactNode; keepLines?: boolean }) {
  return (
    <p
      className={`mb-3 overflow-x-clip break-words text-sdv-text ${keepLines ? "whitespace-pre-line" : ""}`}
      style={{ fontSize: "0.85rem" }}
    >
      {children}
    </p>
  );
}

function ResultRow({ row }: { row: ImportRow }) {
  const mark =
    row.status === "downloaded"
      ? t.rowDownloaded
      : row.status === "skipped"
        ? t.rowSkipped
        : t.rowError;
  return (
    <li className="overflow-x-clip break-words">
      <EmojiText text={mark} /> <OutsideText text={t.rowMod(row.name, row.version)} />
      {row.status === "error" && (
        <>
          {t.rowDash}
          <OutsideText text={row.error ?? ""} className="text-sdv-fail" />
        </>
      )}
      {row.status === "skipped" && <span className="text-sdv-ok">{t.rowAlreadyInstalled}</span>}
    </li>
  );
}

// The progress text is drawn at most this often (see throttledText).
const PROGRESS_INTERVAL_MS = 100;

export function ConfigPage(props: ConfigPageProps) {
  const { activeProfile, backendUrl, profileImport } = props;
  const [exporting, setExporting] = useState(false);
  const [exportMessage, setExportMessage] = useState<TextParts | null>(null);
  // The import lives in the state layer: it outlives the screen, and a new showing finds it
  // running with its progress.
  const {
    importing,
    message: importMessage,
    progress,
    results,
  } = useSyncExternalStore(profileImport.subscribe, profileImport.getSnapshot);
  useEffect(() => profileImport.showAgain(), [profileImport]);
  const client = useMemo(() => new RepositoryClient(backendUrl), [backendUrl]);

  const oneExport = useOneAtATime();

  const startExport = () =>
    oneExport(() =>
      exportProfile(activeProfile, props, {
        setExporting,
        setMessage: setExportMessage,
      }),
    );

  const startImport = () =>
    profileImport.run(() =>
      importProfileFile(
        { ...props, client },
        {
          setImporting: (value) => profileImport.set({ importing: value }),
          setMessage: (text) => profileImport.set({ message: text }),
          setProgress: throttledText(
            (text) => profileImport.set({ progress: text }),
            PROGRESS_INTERVAL_MS,
          ),
          setResults: (rows) => profileImport.set({ results: rows }),
        },
      ),
    );

  return (
    <div>
      <h2 className="sdv-page-title mb-6">
        <EmojiText text={t.title} />
      </h2>
      <div className="grid max-w-2xl grid-cols-1 gap-6 md:grid-cols-2">
        <Card as="section" aria-label={t.exportHeading}>
          <CardHeading className="mb-2">{t.exportHeading}</CardHeading>
          <Explanation>{t.exportExplanation}</Explanation>
          <Message>
            {activeProfile ? (
              <>
                {t.activeProfile}
                <OutsideText text={activeProfile.name} className="break-all text-sdv-gold" />
                {t.activeProfileCount(activeProfile.mods.length)}
              </>
            ) : (
              t.noActiveProfileSelected
            )}
          </Message>
          {exportMessage !== null && (
            <Message>
              <PartsText parts={exportMessage} />
            </Message>
          )}
          <Button className="w-full" disabled={exporting || !activeProfile} onClick={startExport}>
            {exporting ? t.exportingButton : t.exportButton}
          </Button>
        </Card>

        <Card as="section" aria-label={t.importHeading}>
          <CardHeading className="mb-2">{t.importHeading}</CardHeading>
          <Explanation>{t.importExplanation}</Explanation>
          <Message>
            {t.backend}
            <OutsideText text={backendUrl} className="font-mono break-all text-sdv-gold" />
          </Message>
          {progress !== null && (
            <p
              className="sdv-blink mb-3 overflow-x-clip text-sdv-muted"
              style={{ fontSize: "0.85rem" }}
            >
              <PartsText parts={progress} />
            </p>
          )}
          {importMessage !== null && (
            <Message keepLines>
              <PartsText parts={importMessage} />
            </Message>
          )}
          {results !== null && results.length > 0 && (
            <ul
              className="mb-3 max-h-40 overflow-y-auto text-sdv-text"
              style={{ fontSize: "0.85rem" }}
            >
              {results.map((row, i) => (
                <ResultRow key={i} row={row} />
              ))}
            </ul>
          )}
          <Button className="w-full" disabled={importing} onClick={startImport}>
            {importing ? t.importingButton : t.importButton}
          </Button>
        </Card>
      </div>
    </div>
  );
}
