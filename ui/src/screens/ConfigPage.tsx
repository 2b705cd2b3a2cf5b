import type { ConfigPageProps } from "./props";

export function ConfigPage(_props: ConfigPageProps) {
  return <h2 className="sdv-page-title">🗂️ Config Import / Export</h2>;
}
