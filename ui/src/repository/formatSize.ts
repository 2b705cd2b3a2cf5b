const KB = 1024;
const MB = 1024 * 1024;

// A size in bytes as both repository screens write it: "1023 B", "1.3 KB", "5120.0 MB".
// Whole byte counts divided by a power of two are exact doubles, so `toFixed` rounds a
// half upward here.
export function formatSize(bytes: number): string {
  if (bytes < KB) return `${bytes} B`;
  if (bytes < MB) return `${(bytes / KB).toFixed(1)} KB`;
  return `${(bytes / MB).toFixed(1)} MB`;
}
