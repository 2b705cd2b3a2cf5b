// Where the mod loader's releases are published: the code-hosting service's API host for the
// query and its web host for the release page and the installers (the installer address is
// redirected to the service's release-asset host).
const API_HOST = "https://api.github.com";
const WEB_HOST = "https://github.com";
const ACCOUNT = "Pathoschild";

// The latest release, as JSON.
export const SMAPI_RELEASE_QUERY_URL = `${API_HOST}/repos/${ACCOUNT}/SMAPI/releases/latest`;

// The latest release's page, for a manual download.
export const SMAPI_MANUAL_DOWNLOAD_URL = `${WEB_HOST}/${ACCOUNT}/SMAPI/releases/latest`;

// The installer archive of one version; the version goes in twice, each time encoded, so that
// it stays within its path segment whatever it holds.
export function smapiInstallerUrl(version: string): string {
  const v = encodeURIComponent(version);
  return `${WEB_HOST}/${ACCOUNT}/SMAPI/releases/download/${v}/SMAPI-${v}-installer.zip`;
}
