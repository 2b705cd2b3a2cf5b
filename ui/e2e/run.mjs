// Every end-to-end test file in one process, so that they share one Xvfb and one driver.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
for (const name of fs
  .readdirSync(here)
  .filter((n) => n.endsWith(".test.mjs"))
  .sort()) {
  await import(pathToFileURL(path.join(here, name)).href);
}
