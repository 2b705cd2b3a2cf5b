// What the frame gives each screen.
import type { AppState, ModRef, Profile } from "../native/records";
import type { ImportedProfile } from "../state/appStateStore";

export type LogFn = (message: string) => void;

export type DownloadAndInstall = (
  profileId: string,
  url: string,
  fileName: string,
  modRef: ModRef,
  onProgress?: (pct: number) => void,
) => Promise<void>;

export interface ModBrowserPageProps {
  backendUrl: string;
  activeProfile: Profile | null;
  profiles: Profile[];
  onDownloadAndInstall: DownloadAndInstall;
  onLog: LogFn;
}

export interface UploadModPageProps {
  backendUrl: string;
  onLog: LogFn;
}

export interface ProfilesPageProps {
  profiles: Profile[];
  activeProfileId: string | null;
  onCreateProfile: (name: string) => Promise<void>;
  onRenameProfile: (profileId: string, newName: string) => Promise<void>;
  onDeleteProfile: (profileId: string) => Promise<void>;
  onSwitchProfile: (profileId: string) => Promise<void>;
  onLog: LogFn;
}

export interface ConfigPageProps {
  activeProfile: Profile | null;
  profiles: Profile[];
  backendUrl: string;
  onImportProfile: (profile: ImportedProfile) => Promise<AppState>;
  onDownloadAndInstall: DownloadAndInstall;
  onLog: LogFn;
}

export interface SmapiPageProps {
  onLog: LogFn;
}

export interface SettingsPageProps {
  backendUrl: string;
  onBackendUrlChange: (address: string) => Promise<void>;
}
