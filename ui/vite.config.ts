import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
import appConfig from "../config/app.json" with { type: "json" };
import { pageMarksPlugin } from "./build/pageMarks.mjs";

// The web view reads WOFF2: the WOFF copies that the font packages name after each WOFF2 file
// are never fetched, so they are left out of the style sheet and of the page's files.
function woff2Only(): Plugin {
  const woffSource = /,\s*url\(["']?[^)"']*\.woff["']?\)\s*format\(["']?woff["']?\)/g;
  return {
    name: "tarnwick-woff2-only",
    apply: "build",
    generateBundle(_options, bundle) {
      for (const [name, file] of Object.entries(bundle)) {
        if (name.endsWith(".woff")) delete bundle[name];
        else if (file.type === "asset" && name.endsWith(".css")) {
          file.source = String(file.source).replace(woffSource, "");
        }
      }
    },
  };
}

// The page is built into dist/ at the top of the tree, which the program embeds.
export default defineConfig({
  plugins: [react(), tailwindcss(), woff2Only(), pageMarksPlugin()],
  // The program's version is written once, in config/app.json.
  define: { __APP_VERSION__: JSON.stringify(appConfig.version) },
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    // Fonts stay files of their own rather than data URLs inside the style sheet.
    assetsInlineLimit: 0,
    // The font subsetter of the page's marks takes most of this short build, which the
    // bundler would report as a slow plugin on every build.
    rolldownOptions: { checks: { bundlerTimings: false } },
  },
  server: {
    host: "127.0.0.1",
    port: 1420,
    strictPort: true,
  },
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    environment: "node",
  },
});
