// What the frame gives each screen. A screen reaches the native side only through these
// operations: the program's commands, the native dialogs and HTTP through the native side.
import type { OpenDialogOptions, SaveDialogOptions } from "../native/dialogs";
import type { NativeRequest, NativeResponse } from "../native/http";
import type { AppState, ModRef, Profile, SmapiStatus } from "../native/records";
import type { ImportedProfile, ImportViewState, UploadView } from "../state/appStateStore";
import type { InstallStatus, InstallsUnderWay, SmapiInstallEnd } from "../state/installsUnderWay";
import type { ShownWork } from "../state/shownWork";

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
  // A native message box; returns at once.
  onShowMessage: (text: string) => void;
  // The installs under way, which outlive the screen.
  modInstalls: InstallsUnderWay<InstallStatus>;
  onLog: LogFn;
}

export interface UploadModPageProps {
  backendUrl: string;
  // The upload under way and its end, which outlive the screen.
  upload: ShownWork<UploadView>;
  onLog: LogFn;
}

export interface ProfilesPageProps {
  profiles: Profile[];
  activeProfileId: string | null;
  onCreateProfile: (name: string) => Promise<void>;
  onRenameProfile: (profileId: string, newName: string) => Promise<void>;
  onDeleteProfile: (profileId: string) => Promise<void>;
  onSwitchProfile: (profileId: string) => Promise<void>;
  // A native yes/no question: true for yes.
  onAskQuestion: (text: string) => Promise<boolean>;
  onLog: LogFn;
}

export interface ConfigPageProps {
  activeProfile: Profile | null;
  profiles: Profile[];
  backendUrl: string;
  onImportProfile: (profile: ImportedProfile) => Promise<AppState>;
  onDownloadAndInstall: DownloadAndInstall;
  // A profile's file as text, and writing or reading such a file.
  onExportProfileConfig: (profileId: string) => Promise<string>;
  onWriteConfigFile: (path: string, content: string) => Promise<void>;
  onReadConfigFile: (path: string) => Promise<string>;
  onIsModFilePresent: (
    profileId: string,
    fileName: string,
    expectedHash: string,
  ) => Promise<boolean>;
  // The native file dialogs: the chosen path (or paths), or null when cancelled.
  onOpenFileDialog: (options: OpenDialogOptions) => Promise<string | string[] | null>;
  onSaveFileDialog: (options: SaveDialogOptions) => Promise<string | null>;
  // The import under way and its end, which outlive the screen.
  profileImport: ShownWork<ImportViewState>;
  onLog: LogFn;
}

export type NativeFetch = (
  url: string,
  request?: NativeRequest,
  signal?: AbortSignal,
) => Promise<NativeResponse>;

export interface SmapiPageProps {
  // The loader's detection: it writes its console line and never fails.
  onDetectSmapi: () => Promise<SmapiStatus>;
  // Downloads and installs the loader from an installer address, with its download progress.
  onInstallSmapi: (url: string, onProgress?: (pct: number) => void) => Promise<void>;
  // The release query, carried out by the native side.
  onNativeFetch: NativeFetch;
  // The loader's install under way, which outlives the screen.
  smapiInstalls: InstallsUnderWay<SmapiInstallEnd>;
  onLog: LogFn;
}

export interface SettingsPageProps {
  backendUrl: string;
  onBackendUrlChange: (address: string) => Promise<void>;
}
