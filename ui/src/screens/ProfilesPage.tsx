import type { ProfilesPageProps } from "./props";

export function ProfilesPage(_props: ProfilesPageProps) {
  return <h2 className="sdv-page-title">👤 Profiles</h2>;
}
