import { memo, useEffect, useState } from "react";
import { askQuestion, openFileDialog, saveFileDialog, showMessage } from "../native/dialogs";
import { nativeFetch } from "../native/http";
import { ConfigPage as ConfigScreen } from "../screens/config/ConfigPage";
import { ModBrowserPage as ModBrowserScreen } from "../screens/modBrowser/ModBrowserPage";
import { ProfilesPage as ProfilesScreen } from "../screens/profiles/ProfilesPage";
import { SettingsPage as SettingsScreen } from "../screens/settings/SettingsPage";
import { SmapiPage as SmapiScreen } from "../screens/smapi/SmapiPage";
import { UploadModPage as UploadModScreen } from "../screens/upload/UploadModPage";
import { useAppState, type AppStateHook } from "../state/useAppState";
import { useConsoleLog } from "../state/useConsoleLog";
import { AppLayout } from "./AppLayout";
import { DUCK_EVENT } from "./duck";
import { LoadingScreen } from "./LoadingScreen";
import { ScreenBoundary } from "./ScreenBoundary";
import type { TabId } from "./tabs";

// The screens draw again only when what they are given changes: an answer keeps the parts of
// the state that it leaves unchanged, so a screen that does not show the change is left alone.
const ModBrowserPage = memo(ModBrowserScreen);
const UploadModPage = memo(UploadModScreen);
const ProfilesPage = memo(ProfilesScreen);
const ConfigPage = memo(ConfigScreen);
const SmapiPage = memo(SmapiScreen);
const SettingsPage = memo(SettingsScreen);

// The active tab's screen, created afresh whenever the tab changes.
function screenFor(tab: TabId, app: AppStateHook, addLog: (message: string) => void) {
  const { state, activeProfile } = app;
  switch (tab) {
    case "mods":
      return (
        <ModBrowserPage
          backendUrl={state.backend_url}
          activeProfile={activeProfile}
          profiles={state.profiles}
          onDownloadAndInstall={app.downloadAndInstallMod}
          onShowMessage={showMessage}
          modInstalls={app.modInstalls}
          onLog={addLog}
        />
      );
    case "upload":
      return <UploadModPage backendUrl={state.backend_url} upload={app.upload} onLog={addLog} />;
    case "profiles":
      return (
        <ProfilesPage
          profiles={state.profiles}
          activeProfileId={state.active_profile_id}
          onCreateProfile={app.createProfile}
          onRenameProfile={app.renameProfile}
          onDeleteProfile={app.deleteProfile}
          onSwitchProfile={app.switchProfile}
          onAskQuestion={askQuestion}
          onLog={addLog}
        />
      );
    case "config":
      return (
        <ConfigPage
          activeProfile={activeProfile}
          profiles={state.profiles}
          backendUrl={state.backend_url}
          onImportProfile={app.importProfile}
          onDownloadAndInstall={app.downloadAndInstallMod}
          onExportProfileConfig={app.exportProfileConfig}
          onWriteConfigFile={app.writeConfigFile}
          onReadConfigFile={app.readConfigFile}
          onIsModFilePresent={app.isModFilePresent}
          onOpenFileDialog={openFileDialog}
          onSaveFileDialog={saveFileDialog}
          profileImport={app.profileImport}
          onLog={addLog}
        />
      );
    case "smapi":
      return (
        <SmapiPage
          onDetectSmapi={app.detectSmapi}
          onInstallSmapi={app.installSmapi}
          onNativeFetch={nativeFetch}
          smapiInstalls={app.smapiInstalls}
          onLog={addLog}
        />
      );
    case "settings":
      return <SettingsPage backendUrl={state.backend_url} onBackendUrlChange={app.setBackendUrl} />;
  }
}

export function App() {
  const { lines, addLog, clearLog } = useConsoleLog();
  const app = useAppState(addLog);
  const [activeTab, setActiveTab] = useState<TabId>("mods");

  // The duck's message is the only line the layout writes.
  useEffect(() => {
    const onDuck = (event: Event) => addLog(String((event as CustomEvent<unknown>).detail));
    window.addEventListener(DUCK_EVENT, onDuck);
    return () => window.removeEventListener(DUCK_EVENT, onDuck);
  }, [addLog]);

  if (app.loading) return <LoadingScreen />;
  return (
    <AppLayout
      activeTab={activeTab}
      onTabChange={setActiveTab}
      smapiInfo={app.smapiInfo}
      consoleLines={lines}
      onClearConsole={clearLog}
    >
      <ScreenBoundary key={activeTab}>{screenFor(activeTab, app, addLog)}</ScreenBoundary>
    </AppLayout>
  );
}
