import { useId, useState, type KeyboardEvent } from "react";
import { Button, Card, CardHeading, TextField } from "../../components";
import { DEFAULT_BACKEND_URL } from "../../native/records";
import type { SettingsPageProps } from "../props";
import { SAVED_SHOWN_MS, settingsTexts as t } from "./texts";

export function SettingsPage({ backendUrl, onBackendUrlChange }: SettingsPageProps) {
  // Taken once when the screen opens; from then on only typing changes it.
  const [urlText, setUrlText] = useState(backendUrl);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const fieldId = useId();

  async function save() {
    setSaving(true);
    try {
      await onBackendUrlChange(urlText.trim());
      setSaved(true);
      // Each success starts its own timer; the first one to run hides the confirmation.
      setTimeout(() => setSaved(false), SAVED_SHOWN_MS);
    } catch {
      // A failed save shows nothing; the state layer has already written its line.
    } finally {
      setSaving(false);
    }
  }

  const canSave = !saving && urlText.trim() !== "";
  // Enter in the field saves, as the button does.
  const saveOnEnter = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter" || !canSave) return;
    event.preventDefault();
    void save();
  };

  return (
    <div className="flex flex-col gap-4">
      <h2 className="sdv-page-title">{t.title}</h2>
      <Card className="flex max-w-md flex-col gap-3">
        <CardHeading>{t.heading}</CardHeading>
        <TextField
          id={fieldId}
          type="url"
          label={t.label}
          value={urlText}
          placeholder={DEFAULT_BACKEND_URL}
          onChange={(e) => setUrlText(e.target.value)}
          onKeyDown={saveOnEnter}
        />
        <p className="font-pixel-body text-sdv-muted" style={{ fontSize: "0.9rem" }}>
          {t.help}
        </p>
        {saved && <div className="sdv-success">{t.saved}</div>}
        <Button className="w-full" disabled={!canSave} onClick={() => void save()}>
          {saving ? t.saving : t.save}
        </Button>
      </Card>
    </div>
  );
}
