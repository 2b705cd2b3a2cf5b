import {
  useEffect,
  useRef,
  useState,
  useSyncExternalStore,
  type ChangeEvent,
  type KeyboardEvent,
} from "react";
import { Button, Card, EmojiText, OutsideText, TextField } from "../../components";
import { fieldText, formatSize, RepositoryClient } from "../../repository";
import { failureText } from "../failureText";
import type { UploadModPageProps } from "../props";
import { modNameFromFile } from "./modNameFromFile";
import { uploadTexts as t } from "./texts";

export function UploadModPage({ backendUrl, upload: shown, onLog }: UploadModPageProps) {
  // The upload lives in the state layer: it outlives the screen, and a new showing finds it
  // running with the file and texts it sends.
  const view = useSyncExternalStore(shown.subscribe, shown.getSnapshot);
  const { entry, error, duplicate } = view;
  const uploading = view.uploading !== null;
  const [file, setFile] = useState<File | null>(() => view.uploading?.file ?? null);
  const [name, setName] = useState(() => view.uploading?.name ?? "");
  const [version, setVersion] = useState(() => view.uploading?.version ?? "");
  const fileInput = useRef<HTMLInputElement>(null);
  useEffect(() => shown.showAgain(), [shown]);
  const setError = (message: string | null) => shown.set({ error: message });
  const clearOutcome = () => shown.set({ entry: null, error: null, duplicate: false });

  const choose = (event: ChangeEvent<HTMLInputElement>) => {
    const chosen = event.target.files?.[0] ?? null;
    setFile(chosen);
    clearOutcome();
    // Only an exactly empty name is filled in.
    if (chosen && name === "") setName(modNameFromFile(chosen.name));
  };

  const upload = () => {
    if (!file || shown.running) return;
    const modName = name.trim();
    const modVersion = version.trim();
    if (modName === "") return setError(t.nameRequired);
    if (modVersion === "") return setError(t.versionRequired);
    shown.run(() => send(file, modName, modVersion));
  };

  const send = async (file: File, modName: string, modVersion: string) => {
    shown.set({
      uploading: { file, name: modName, version: modVersion },
      entry: null,
      error: null,
      duplicate: false,
    });
    onLog(t.logUploading(modName, modVersion, file.name));
    try {
      const result = await new RepositoryClient(backendUrl).uploadMod(file, modName, modVersion);
      shown.set({ entry: result.entry, duplicate: !result.isNew });
      onLog(
        result.isNew
          ? t.logUploaded(modName, modVersion, fieldText(result.entry.hash))
          : t.logDuplicate(modName, modVersion),
      );
    } catch (failure) {
      const message = failureText(failure, t.uploadFailed);
      setError(message);
      onLog(t.logFailed(message));
    } finally {
      shown.set({ uploading: null });
    }
  };

  // A required field's error goes once that field holds text.
  const typeName = (text: string) => {
    setName(text);
    if (error === t.nameRequired && text.trim() !== "") setError(null);
  };
  const typeVersion = (text: string) => {
    setVersion(text);
    if (error === t.versionRequired && text.trim() !== "") setError(null);
  };

  // Enter in a field uploads, as the button does while it reads "Upload Mod".
  const uploadOnEnter = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter" || entry || uploading) return;
    event.preventDefault();
    void upload();
  };

  const startAgain = () => {
    setFile(null);
    setName("");
    setVersion("");
    clearOutcome();
    if (fileInput.current) fileInput.current.value = "";
  };

  return (
    <div className="flex flex-col gap-4">
      <h2 className="sdv-page-title">
        <EmojiText text={t.title} />
      </h2>
      <Card className="flex max-w-lg flex-col gap-4">
        <div>
          <label className="sdv-label" htmlFor="upload-file">
            {t.fileLabel}
          </label>
          <input
            ref={fileInput}
            id="upload-file"
            type="file"
            accept={t.accept}
            className="sdv-file-input"
            onChange={choose}
          />
          {file && (
            <p className="mt-1 overflow-x-clip text-xs text-sdv-muted">
              <OutsideText text={file.name} />
              {t.chosenFileSize(formatSize(file.size))}
            </p>
          )}
        </div>
        <TextField
          id="upload-name"
          type="text"
          label={t.nameLabel}
          placeholder={t.namePlaceholder}
          value={name}
          onChange={(e) => typeName(e.target.value)}
          onKeyDown={uploadOnEnter}
        />
        <TextField
          id="upload-version"
          type="text"
          label={t.versionLabel}
          placeholder={t.versionPlaceholder}
          value={version}
          onChange={(e) => typeVersion(e.target.value)}
          onKeyDown={uploadOnEnter}
        />

        {uploading && (
          <div className="sdv-progress-track" role="progressbar" aria-label={t.uploading}>
            <div className="sdv-progress-fill sdv-progress-indeterminate" />
          </div>
        )}
        {error !== null && (
          <div className="sdv-error">
            <OutsideText text={t.error(error)} />
          </div>
        )}
        {entry && (
          <div className="sdv-success">
            <div>
              <EmojiText text={duplicate ? t.duplicate : t.success} />
            </div>
            <div className="mt-1 break-all font-mono text-xs">
              <OutsideText text={t.hashLine(fieldText(entry.hash))} />
            </div>
          </div>
        )}

        {entry ? (
          <Button className="w-full" onClick={startAgain}>
            <EmojiText text={t.uploadAnother} />
          </Button>
        ) : (
          <Button className="w-full" disabled={!file || uploading} onClick={upload}>
            {uploading ? t.uploading : t.upload}
          </Button>
        )}
      </Card>
    </div>
  );
}
