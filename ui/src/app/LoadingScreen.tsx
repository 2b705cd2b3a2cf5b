import { frameTexts as t } from "./texts";

export function LoadingScreen() {
  return (
    <div className="sdv-bg-pattern flex h-screen flex-col items-center justify-center gap-4">
      <span aria-hidden="true" className="text-5xl">
        {t.logoGlyph}
      </span>
      <h1 className="sdv-page-title text-center" style={{ fontSize: "0.55rem" }}>
        {t.loadingTitle}
      </h1>
      <p className="sdv-blink font-pixel-body text-sdv-muted" style={{ fontSize: "1.1rem" }}>
        {t.loading}
      </p>
    </div>
  );
}
