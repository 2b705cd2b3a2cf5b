import { memo, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Button, Card, OutsideText, TextInput, visibleMarks } from "../../components";
import type { Profile } from "../../native/records";
import { failureText } from "../failureText";
import { profilesTexts as t } from "./texts";
import type { ProfilesPageProps } from "../props";
import { useOneAtATime } from "../useOneAtATime";

// A profile's card; the active profile's and the one being switched to stand out.
const CARD = "flex items-center justify-between gap-3";
const ACTIVE_CARD = `${CARD} border-sdv-gold border-l-4 bg-sdv-night`;
const SWITCHING_CARD = `${CARD} border-sdv-gold-half opacity-80`;

function onEnter(action: () => void) {
  return (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") action();
  };
}

// Enter saves, Escape cancels, as Escape closes the profile menu.
function onRenameKey(save: () => void, cancel: () => void) {
  return (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") save();
    else if (event.key === "Escape") {
      event.preventDefault();
      cancel();
    }
  };
}

function RenameEditor({
  name,
  text,
  busy,
  onChange,
  onSave,
  onCancel,
}: {
  name: string;
  text: string;
  busy: boolean;
  onChange: (text: string) => void;
  onSave: () => void;
  onCancel: () => void;
}) {
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), []);
  return (
    <div className="flex min-w-0 flex-1 items-center gap-2">
      <TextInput
        ref={field}
        className="min-w-0 flex-1"
        aria-label={t.renameField(visibleMarks(name))}
        value={text}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={onRenameKey(onSave, onCancel)}
      />
      <Button disabled={busy} onClick={onSave}>
        {t.save}
      </Button>
      <Button variant="secondary" onClick={onCancel}>
        {t.cancel}
      </Button>
    </div>
  );
}

function ProfileName({
  profile,
  active,
  switching,
}: {
  profile: Profile;
  active: boolean;
  switching: boolean;
}) {
  return (
    <div className="min-w-0">
      <div className="flex flex-wrap items-center gap-2">
        <OutsideText
          text={profile.name}
          cut
          className="min-w-0 font-pixel-body font-bold text-sdv-gold"
          style={{ fontSize: "1.05rem" }}
        />
        {active && (
          <span className="font-bold text-sdv-ok" style={{ fontSize: "0.85rem" }}>
            {t.active}
          </span>
        )}
        {switching && (
          <span className="sdv-pulse-gold text-sdv-gold" style={{ fontSize: "0.85rem" }}>
            {t.switchingMark}
          </span>
        )}
      </div>
      <div className="text-sdv-muted" style={{ fontSize: "0.85rem" }}>
        {t.modCount(profile.mods.length)}
      </div>
    </div>
  );
}

interface ProfileCardProps {
  profile: Profile;
  active: boolean;
  switching: boolean;
  // The rename field's text while this card edits, else null.
  editText: string | null;
  busy: boolean;
  actions: CardActions;
}

// What a card's buttons do; the same object for the screen's life.
interface CardActions {
  activate(profileId: string): void;
  startRename(profile: Profile): void;
  remove(profileId: string): void;
  editTextChange(text: string): void;
  saveRename(profileId: string): void;
  cancelRename(): void;
}

// One profile. Drawn again only when its own properties change, so an answer that changes
// one profile redraws one card.
const ProfileCard = memo(function ProfileCard({
  profile,
  active,
  switching,
  editText,
  busy,
  actions,
}: ProfileCardProps) {
  const editing = editText !== null;
  const name = visibleMarks(profile.name);
  return (
    <Card
      as="section"
      aria-label={name}
      className={active ? ACTIVE_CARD : switching ? SWITCHING_CARD : CARD}
    >
      {editing ? (
        <RenameEditor
          name={profile.name}
          text={editText}
          busy={busy}
          onChange={actions.editTextChange}
          onSave={() => actions.saveRename(profile.id)}
          onCancel={actions.cancelRename}
        />
      ) : (
        <ProfileName profile={profile} active={active} switching={switching} />
      )}
      {!editing && (
        <div className="flex shrink-0 gap-2">
          {!active && (
            <Button
              disabled={busy}
              aria-label={t.forProfile(switching ? t.switchingButton : t.activate, name)}
              onClick={() => actions.activate(profile.id)}
            >
              {switching ? t.switchingButton : t.activate}
            </Button>
          )}
          <Button
            variant="secondary"
            disabled={busy || switching}
            aria-label={t.forProfile(t.rename, name)}
            onClick={() => actions.startRename(profile)}
          >
            {t.rename}
          </Button>
          <Button
            variant="danger"
            disabled={busy || switching}
            aria-label={t.forProfile(t.delete, name)}
            onClick={() => actions.remove(profile.id)}
          >
            {t.delete}
          </Button>
        </div>
      )}
    </Card>
  );
});

export function ProfilesPage({
  profiles,
  activeProfileId,
  onCreateProfile,
  onRenameProfile,
  onDeleteProfile,
  onSwitchProfile,
  onAskQuestion,
  onLog,
}: ProfilesPageProps) {
  const [newName, setNewName] = useState("");
  const [creating, setCreating] = useState(false);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [editText, setEditText] = useState("");
  const [busy, setBusy] = useState(false);
  const [switchingId, setSwitchingId] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const oneDelete = useOneAtATime();

  // The error box and the console line of a failed action.
  const showFailure = (failure: unknown, fallback: string, line: (text: string) => string) => {
    const text = failureText(failure, fallback);
    setError(text);
    onLog(line(text));
  };

  const create = async () => {
    const name = newName.trim();
    if (!name) return;
    setCreating(true);
    setError(null);
    try {
      await onCreateProfile(name);
      setNewName("");
    } catch (failure) {
      showFailure(failure, t.createFallback, t.createFailed);
    } finally {
      setCreating(false);
    }
  };

  const startRename = (profile: Profile) => {
    setEditingId(profile.id);
    setEditText(profile.name);
  };

  const saveRename = async (profileId: string) => {
    const name = editText.trim();
    if (!name) return;
    setBusy(true);
    try {
      await onRenameProfile(profileId, name);
      setEditingId(null);
    } catch (failure) {
      showFailure(failure, t.renameFallback, t.renameFailed);
    } finally {
      setBusy(false);
    }
  };

  const remove = async (profileId: string) => {
    const name = profiles.find((p) => p.id === profileId)?.name ?? profileId;
    let confirmed: boolean;
    try {
      confirmed = await onAskQuestion(t.deleteQuestion);
    } catch {
      return;
    }
    if (!confirmed) return;
    setBusy(true);
    try {
      await onDeleteProfile(profileId);
      onLog(t.deleted(name));
    } catch (failure) {
      showFailure(failure, t.deleteFallback, t.deleteFailed);
    } finally {
      setBusy(false);
    }
  };

  const activate = async (profileId: string) => {
    if (profileId === activeProfileId) return;
    setSwitchingId(profileId);
    setBusy(true);
    setError(null);
    try {
      await onSwitchProfile(profileId);
    } catch (failure) {
      showFailure(failure, t.switchFallback, t.switchFailed);
    } finally {
      setSwitchingId(null);
      setBusy(false);
    }
  };

  // The cards' actions stay the same object, so the cards are not redrawn for them; they
  // call the newest versions of the handlers above.
  const latest = useRef({ activate, startRename, remove, saveRename });
  latest.current = { activate, startRename, remove, saveRename };
  const [actions] = useState<CardActions>(() => ({
    activate: (id) => void latest.current.activate(id),
    startRename: (profile) => latest.current.startRename(profile),
    remove: (id) => oneDelete(() => latest.current.remove(id)),
    editTextChange: setEditText,
    saveRename: (id) => void latest.current.saveRename(id),
    cancelRename: () => setEditingId(null),
  }));

  return (
    <div>
      <h2 className="sdv-page-title mb-6">{t.title}</h2>

      <Card className="mb-4 max-w-md">
        <p className="mb-2 font-pixel-body text-sdv-muted" style={{ fontSize: "0.9rem" }}>
          {t.createHeading}
        </p>
        <div className="flex gap-2">
          <TextInput
            className="min-w-0 flex-1"
            placeholder={t.namePlaceholder}
            aria-label={t.nameField}
            value={newName}
            onChange={(e) => setNewName(e.target.value)}
            onKeyDown={onEnter(() => void create())}
          />
          <Button
            className="shrink-0"
            disabled={creating || !newName.trim()}
            onClick={() => void create()}
          >
            {creating ? t.creating : t.create}
          </Button>
        </div>
      </Card>

      {error !== null && (
        <div className="sdv-error mb-4">
          {t.errorPrefix}
          <OutsideText text={error} />
        </div>
      )}

      {profiles.length === 0 ? (
        <Card className="text-center font-pixel-body text-sdv-muted" style={{ fontSize: "1rem" }}>
          {t.empty}
        </Card>
      ) : (
        <div className="flex max-w-lg flex-col gap-3">
          {profiles.map((profile) => (
            <ProfileCard
              key={profile.id}
              profile={profile}
              active={profile.id === activeProfileId}
              switching={profile.id === switchingId}
              editText={profile.id === editingId ? editText : null}
              busy={busy}
              actions={actions}
            />
          ))}
        </div>
      )}
    </div>
  );
}
