import type { ModBrowserPageProps } from "./props";

export function ModBrowserPage(_props: ModBrowserPageProps) {
  return <h2 className="sdv-page-title">📦 Mod Browser</h2>;
}
