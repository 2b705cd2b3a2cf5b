import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";
import appConfig from "../config/app.json" with { type: "json" };

// The page is built into dist/ at the top of the tree, which the program embeds.
export default defineConfig({
  plugins: [react(), tailwindcss()],
  // The program's version is written once, in config/app.json.
  define: { __APP_VERSION__: JSON.stringify(appConfig.version) },
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    // Fonts stay files of their own rather than data URLs inside the style sheet.
    assetsInlineLimit: 0,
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
