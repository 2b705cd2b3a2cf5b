import { memo, useEffect, useRef, type KeyboardEvent } from "react";
import { Button, Card, OutsideText, TextInput, visibleMarks } from "../../components";
import type { Profile } from "../../native/records";
import { profilesTexts as t } from "./texts";
import type { CardActions } from "./useProfilesScreen";

// A profile's card; the active profile's and the one being switched to stand out.
const CARD = "flex items-center justify-between gap-3";
const ACTIVE_CARD = `${CARD} border-sdv-gold border-l-4 bg-sdv-night`;
const SWITCHING_CARD = `${CARD} border-sdv-gold-half opacity-80`;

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

export interface ProfileCardProps {
  profile: Profile;
  active: boolean;
  switching: boolean;
  // The rename field's text while this card edits, else null.
  editText: string | null;
  busy: boolean;
  actions: CardActions;
}

// One profile. Drawn again only when its own properties change, so an answer that changes
// one profile redraws one card.
export const ProfileCard = memo(function ProfileCard({
  profile,
  active,
  switching,
  editText,
  busy,
  actions,
}: ProfileCardProps) {
  const editing = editText !== null;
  const name = visibleMarks(profile.name);
  const renameButton = useFocusAfterEditing(editing);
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
            ref={renameButton}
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

// When the rename editor closes (saved, cancelled, Escape) with the focus in it, the focus
// would fall to the page's body; it goes back to the card's Rename button instead.
function useFocusAfterEditing(editing: boolean) {
  const button = useRef<HTMLButtonElement>(null);
  const wasEditing = useRef(editing);
  useEffect(() => {
    const lost = document.activeElement === null || document.activeElement === document.body;
    if (wasEditing.current && !editing && lost) button.current?.focus();
    wasEditing.current = editing;
  }, [editing]);
  return button;
}
