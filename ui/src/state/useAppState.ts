import { useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import type { AppState, Profile, SmapiStatus } from "../native/records";
import { AppStateStore, findActiveProfile } from "./appStateStore";

export interface AppStateHook {
  state: AppState;
  loading: boolean;
  activeProfile: Profile | null;
  smapiInfo: SmapiStatus | null;
  createProfile: AppStateStore["createProfile"];
  renameProfile: AppStateStore["renameProfile"];
  deleteProfile: AppStateStore["deleteProfile"];
  switchProfile: AppStateStore["switchProfile"];
  downloadAndInstallMod: AppStateStore["downloadAndInstallMod"];
  importProfile: AppStateStore["importProfile"];
  removeMod: AppStateStore["removeMod"];
  setBackendUrl: AppStateStore["setBackendUrl"];
  detectSmapi: AppStateStore["detectSmapi"];
  installSmapi: AppStateStore["installSmapi"];
  exportProfileConfig: AppStateStore["exportProfileConfig"];
  readConfigFile: AppStateStore["readConfigFile"];
  writeConfigFile: AppStateStore["writeConfigFile"];
  isModFilePresent: AppStateStore["isModFilePresent"];
  modInstalls: AppStateStore["modInstalls"];
  smapiInstalls: AppStateStore["smapiInstalls"];
  upload: AppStateStore["upload"];
  profileImport: AppStateStore["profileImport"];
}

// The page's copy of the state for the page's life; the start-up calls go out right after
// the first rendering.
export function useAppState(log?: (message: string) => void): AppStateHook {
  const logRef = useRef(log);
  logRef.current = log;
  const [store] = useState(() => new AppStateStore((message) => logRef.current?.(message)));
  const { state, loading, smapiInfo } = useSyncExternalStore(store.subscribe, store.getSnapshot);
  useLayoutEffect(() => store.start(), [store]);
  return {
    state,
    loading,
    activeProfile: findActiveProfile(state),
    smapiInfo,
    createProfile: store.createProfile,
    renameProfile: store.renameProfile,
    deleteProfile: store.deleteProfile,
    switchProfile: store.switchProfile,
    downloadAndInstallMod: store.downloadAndInstallMod,
    importProfile: store.importProfile,
    removeMod: store.removeMod,
    setBackendUrl: store.setBackendUrl,
    detectSmapi: store.detectSmapi,
    installSmapi: store.installSmapi,
    exportProfileConfig: store.exportProfileConfig,
    readConfigFile: store.readConfigFile,
    writeConfigFile: store.writeConfigFile,
    isModFilePresent: store.isModFilePresent,
    modInstalls: store.modInstalls,
    smapiInstalls: store.smapiInstalls,
    upload: store.upload,
    profileImport: store.profileImport,
  };
}
