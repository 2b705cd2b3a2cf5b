import type { KeyboardEvent } from "react";
import { Button, Card, OutsideText, TextInput } from "../../components";
import type { ProfilesPageProps } from "../props";
import { ProfileCard } from "./ProfileCard";
import { profilesTexts as t } from "./texts";
import { useProfilesScreen } from "./useProfilesScreen";

function onEnter(action: () => void) {
  return (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") action();
  };
}

export function ProfilesPage(props: ProfilesPageProps) {
  const { profiles, activeProfileId } = props;
  const screen = useProfilesScreen(props);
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
            value={screen.newName}
            onChange={(e) => screen.setNewName(e.target.value)}
            onKeyDown={onEnter(screen.create)}
          />
          <Button
            className="shrink-0"
            disabled={screen.creating || !screen.newName.trim()}
            onClick={screen.create}
          >
            {screen.creating ? t.creating : t.create}
          </Button>
        </div>
      </Card>

      {screen.error !== null && (
        <div className="sdv-error mb-4">
          {t.errorPrefix}
          <OutsideText text={screen.error} />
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
              switching={profile.id === screen.switchingId}
              editText={profile.id === screen.editingId ? screen.editText : null}
              busy={screen.busy}
              actions={screen.actions}
            />
          ))}
        </div>
      )}
    </div>
  );
}
