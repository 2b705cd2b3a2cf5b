// One console line: "[HH:MM:SS] " in local time, then the message unchanged.
export function consoleLine(message: string, at: Date): string {
  const two = (n: number) => String(n).padStart(2, "0");
  return `[${two(at.getHours())}:${two(at.getMinutes())}:${two(at.getSeconds())}] ${message}`;
}
