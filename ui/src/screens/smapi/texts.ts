// The SMAPI screen's texts and console lines.
export const smapiTexts = {
  title: "⚙️ SMAPI Status",
  detectionHeading: "SMAPI Detection",
  recheck: "↻ Re-check",
  checking: "Checking…",
  downloading: "Downloading…",
  installingPhase: "Installing…",
  successMark: "✅ ",
  errorMark: "❌ ",
  waiting: "Checking for SMAPI installation…",
  warningIcon: "⚠️",
  okIcon: "✅",
  outdated: "SMAPI is outdated",
  installed: "SMAPI is installed",
  andUpToDate: " and up-to-date",
  notDetected: "SMAPI not detected",
  notFoundHelp:
    "SMAPI was not found in the default Stardew Valley installation path. You need SMAPI to run mods.",
  installedLabel: "Installed:",
  latestLabel: "Latest:",
  versionSeparator: " · ",
  versionLabel: "Version:",
  latestMark: " (latest)",
  pathLabel: "Path: ",
  update: "⬇ Update SMAPI Automatically",
  updating: "Updating…",
  install: (version: string | null) =>
    version === null ? "⬇ Install SMAPI Automatically" : `⬇ Install SMAPI ${version} Automatically`,
  installing: "Installing…",
  manualLink: "or download manually from GitHub",
  aboutHeading: "About SMAPI",
  aboutLoader:
    "SMAPI (Stardew Modding API) is the mod loader required to run mods in Stardew Valley. It must be installed in your Stardew Valley game directory.",
  aboutLauncher:
    "After installing SMAPI, use the SMAPI launcher instead of the base game executable to load your mods.",
  installedSuccessfully: (version: string) => `SMAPI ${version} installed successfully!`,
} as const;

// The screen's own console lines (the detection's lines are the state layer's).
export const smapiLines = {
  latest: (version: string) => `Latest SMAPI version: ${version}.`,
  latestStatus: (status: number) => `Could not fetch latest SMAPI version (HTTP ${status}).`,
  latestFailed: (message: string) => `Could not fetch latest SMAPI version: ${message}`,
  downloading: (version: string) => `Downloading SMAPI v${version}…`,
  installed: (version: string) => `✅ SMAPI v${version} installed successfully.`,
  installFailed: (message: string) => `❌ SMAPI installation failed: ${message}`,
} as const;
