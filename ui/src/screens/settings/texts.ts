// The Settings screen's texts.
export const settingsTexts = {
  title: "🔧 Settings",
  heading: "Backend Connection",
  label: "Backend URL",
  help: "The URL of your self-hosted Brackenvault server. This is where mods are uploaded and downloaded.",
  saved: "✅ Saved!",
  save: "Save Settings",
  saving: "Saving…",
} as const;

// How long "✅ Saved!" shows after a successful save.
export const SAVED_SHOWN_MS = 2000;
