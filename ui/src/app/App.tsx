import { useEffect, useState } from "react";
import { ConfigPage } from "../screens/ConfigPage";
import { ModBrowserPage } from "../screens/ModBrowserPage";
import { ProfilesPage } from "../screens/ProfilesPage";
import { SettingsPage } from "../screens/SettingsPage";
import { SmapiPage } from "../screens/SmapiPage";
import { UploadModPage } from "../screens/UploadModPage";
import { useAppState, type AppStateHook } from "../state/useAppState";
import { useConsoleLog } from "../state/useConsoleLog";
import { AppLayout } from "./AppLayout";
import { DUCK_EVENT } from "./duck";
import { LoadingScreen } from "./LoadingScreen";
import { ScreenBoundary } from "./ScreenBoundary";
import type { TabId } from "./tabs";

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
          onLog={addLog}
        />
      );
    case "upload":
      return <UploadModPage backendUrl={state.backend_url} onLog={addLog} />;
    case "profiles":
      return (
        <ProfilesPage
          profiles={state.profiles}
          activeProfileId={state.active_profile_id}
          onCreateProfile={app.createProfile}
          onRenameProfile={app.renameProfile}
          onDeleteProfile={app.deleteProfile}
          onSwitchProfile={app.switchProfile}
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
          onLog={addLog}
        />
      );
    case "smapi":
      return <SmapiPage onLog={addLog} />;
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
