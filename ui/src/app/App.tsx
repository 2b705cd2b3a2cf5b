import { memo, Suspense, use, useEffect, useState, type ComponentType } from "react";
import { askQuestion, openFileDialog, saveFileDialog, showMessage } from "../native/dialogs";
import { nativeFetch } from "../native/http";
import { ModBrowserPage as ModBrowserScreen } from "../screens/modBrowser/ModBrowserPage";
import { useAppState, type AppStateHook } from "../state/useAppState";
import { useConsoleLog } from "../state/useConsoleLog";
import { AppLayout } from "./AppLayout";
import { DUCK_EVENT } from "./duck";
import { LoadingScreen } from "./LoadingScreen";
import { ScreenBoundary } from "./ScreenBoundary";
import type { TabId } from "./tabs";

// The screens draw again only when what they are given changes: an answer keeps the parts of
// the state that it leaves unchanged, so a screen that does not show the change is left alone.
//
// The Mod Browser is shown first and comes with the page's script; the other screens are
// scripts of their own, fetched and parsed once the first frame is drawn (`loadLaterScreens`),
// so that the start parses only what it shows. A screen whose script is there is drawn at
// once, in the same turn as the tab's click; one chosen before waits for its script.
function later<P extends object>(load: () => Promise<ComponentType<P>>) {
  let loaded: ComponentType<P> | null = null;
  let loading: Promise<ComponentType<P>> | null = null;
  const start = () => (loading ??= load().then((screen) => (loaded = memo(screen))));
  function Screen(props: P) {
    const Loaded = loaded ?? use(start());
    return <Loaded {...props} />;
  }
  return { Screen, start };
}

const ModBrowserPage = memo(ModBrowserScreen);
const upload = later(() => import("../screens/upload/UploadModPage").then((m) => m.UploadModPage));
const profiles = later(() =>
  import("../screens/profiles/ProfilesPage").then((m) => m.ProfilesPage),
);
const config = later(() => import("../screens/config/ConfigPage").then((m) => m.ConfigPage));
const smapi = later(() => import("../screens/smapi/SmapiPage").then((m) => m.SmapiPage));
const settings = later(() =>
  import("../screens/settings/SettingsPage").then((m) => m.SettingsPage),
);
const UploadModPage = upload.Screen;
const ProfilesPage = profiles.Screen;
const ConfigPage = config.Screen;
const SmapiPage = smapi.Screen;
const SettingsPage = settings.Screen;

function loadLaterScreens() {
  for (const screen of [upload, profiles, config, smapi, settings]) void screen.start();
}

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

  // Once the layout is drawn (the frame's callback runs before the drawing, the timer after
  // it), the other screens are loaded.
  useEffect(() => {
    if (app.loading) return;
    let timer = 0;
    const frame = requestAnimationFrame(() => {
      timer = window.setTimeout(loadLaterScreens);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [app.loading]);

  if (app.loading) return <LoadingScreen />;
  return (
    <AppLayout
      activeTab={activeTab}
      onTabChange={setActiveTab}
      smapiInfo={app.smapiInfo}
      consoleLines={lines}
      onClearConsole={clearLog}
    >
      <ScreenBoundary key={activeTab}>
        <Suspense fallback={null}>{screenFor(activeTab, app, addLog)}</Suspense>
      </ScreenBoundary>
    </AppLayout>
  );
}
