import type { SmapiPageProps } from "./props";

export function SmapiPage(_props: SmapiPageProps) {
  return <h2 className="sdv-page-title">⚙️ SMAPI Status</h2>;
}
