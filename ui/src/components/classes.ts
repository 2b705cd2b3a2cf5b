// A shared piece's own classes, followed by the ones its user adds.
export function withClasses(own: string, extra: string | undefined): string {
  return extra ? `${own} ${extra}` : own;
}
