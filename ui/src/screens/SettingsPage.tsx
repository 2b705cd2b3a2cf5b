import type { SettingsPageProps } from "./props";

export function SettingsPage(_props: SettingsPageProps) {
  return <h2 className="sdv-page-title">🔧 Settings</h2>;
}
