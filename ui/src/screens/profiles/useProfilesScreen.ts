// The Profiles screen's state and flows: create, rename, delete and switch. The screen draws
// what this answers; every flow reports its failure in the error box and the console.
import { useRef, useState } from "react";
import type { Profile } from "../../native/records";
import { failureText } from "../failureText";
import type { ProfilesPageProps } from "../props";
import { useOneAtATime } from "../useOneAtATime";
import { profilesTexts as t } from "./texts";

// What a card's buttons and rename field do; the same object for the screen's life, so that
// the cards are not drawn again for it.
export interface CardActions {
  activate(profileId: string): void;
  startRename(profile: Profile): void;
  remove(profileId: string): void;
  editTextChange(text: string): void;
  saveRename(profileId: string): void;
  cancelRename(): void;
}

export interface ProfilesScreen {
  newName: string;
  setNewName(text: string): void;
  creating: boolean;
  create(): void;
  // The profile whose card shows the rename editor, and the editor's text.
  editingId: string | null;
  editText: string;
  // A rename, delete or switch runs.
  busy: boolean;
  switchingId: string | null;
  error: string | null;
  actions: CardActions;
}

export function useProfilesScreen({
  profiles,
  activeProfileId,
  onCreateProfile,
  onRenameProfile,
  onDeleteProfile,
  onSwitchProfile,
  onAskQuestion,
  onLog,
}: ProfilesPageProps): ProfilesScreen {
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

  // The actions call the newest versions of the flows above.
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

  return {
    newName,
    setNewName,
    creating,
    create: () => void create(),
    editingId,
    editText,
    busy,
    switchingId,
    error,
    actions,
  };
}
