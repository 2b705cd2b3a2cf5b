import { defineConfig } from "vite";

// The page is built into dist/ at the top of the tree, which the program embeds.
export default defineConfig({
  build: {
    outDir: "../dist",
    emptyOutDir: true,
  },
  server: {
    host: "localhost",
    port: 1420,
    strictPort: true,
  },
});
