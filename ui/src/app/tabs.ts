export type TabId = "mods" | "upload" | "profiles" | "config" | "smapi" | "settings";

export interface Tab {
  id: TabId;
  label: string;
  icon: string;
}

// In the order of the tab bar; the first is shown at start.
export const TABS: readonly Tab[] = [
  { id: "mods", label: "Mod Browser", icon: "📦" },
  { id: "upload", label: "Upload Mod", icon: "⬆️" },
  { id: "profiles", label: "Profiles", icon: "👤" },
  { id: "config", label: "Config", icon: "🗂️" },
  { id: "smapi", label: "SMAPI", icon: "⚙️" },
  { id: "settings", label: "Settings", icon: "🔧" },
];
