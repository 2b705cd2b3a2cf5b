import type { UploadModPageProps } from "./props";

export function UploadModPage(_props: UploadModPageProps) {
  return <h2 className="sdv-page-title">⬆️ Upload Mod</h2>;
}
