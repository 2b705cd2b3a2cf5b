// The marks of the page's own texts (tab icons, status marks, …) in small emoji faces made at
// build time and carried inside the style sheet, so that the first frame fetches and decodes
// no emoji font: the emoji font of the font package comes in large subsets by character
// range, and the page's marks lie in five of them. The faces take the family "Tarnwick
// Marks", which the font stacks name before that emoji font; the emoji font's subsets stay
// for the marks of outside text.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import subsetFont from "subset-font";

export const MARKS_FAMILY = "Tarnwick Marks";

const here = path.dirname(fileURLToPath(import.meta.url));
const SOURCE = path.resolve(here, "../src");
const EMOJI_PACKAGE = path.resolve(here, "../node_modules/@fontsource/noto-emoji");
const EMOJI_CSS = path.join(EMOJI_PACKAGE, "400.css");
const PRESENTATION_SELECTOR = 0xfe0f;

// The files that hold the page's own texts: every screen's and the frame's texts, the tabs.
function textFiles(dir = SOURCE, found = []) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) textFiles(full, found);
    else if (entry.name === "texts.ts" || entry.name === "tabs.ts") found.push(full);
  }
  return found.sort();
}

// The emoji font's faces in the package's order: the woff2 file and the code points it serves.
function emojiFaces() {
  const css = fs.readFileSync(EMOJI_CSS, "utf8");
  const faces = [];
  for (const rule of css.matchAll(/@font-face\s*{([^}]*)}/g)) {
    const file = /url\(\.\/files\/([^)]+\.woff2)\)/.exec(rule[1]);
    const range = /unicode-range:\s*([^;]+);/.exec(rule[1]);
    if (!file || !range) continue;
    const spans = range[1].split(",").map((part) => {
      const [from, to = from] = part.trim().replace(/^U\+/i, "").split("-");
      return [parseInt(from, 16), parseInt(to, 16)];
    });
    faces.push({ file: path.join(EMOJI_PACKAGE, "files", file[1]), spans });
  }
  return faces;
}

const serves = (face, code) => face.spans.some(([from, to]) => code >= from && code <= to);

// Each mark of the page's texts (a code point beyond ASCII that the emoji font serves), given
// to the first face that serves it; the presentation selector goes with the first face used.
export function pageMarks(files = textFiles(), faces = emojiFaces()) {
  const codes = new Set();
  for (const file of files) {
    for (const char of fs.readFileSync(file, "utf8")) {
      const code = char.codePointAt(0);
      if (code >= 0x80 && code !== PRESENTATION_SELECTOR) codes.add(code);
    }
  }
  const assigned = new Map();
  for (const code of [...codes].sort((a, b) => a - b)) {
    const face = faces.find((f) => serves(f, code));
    if (!face) continue;
    if (!assigned.has(face)) assigned.set(face, []);
    assigned.get(face).push(code);
  }
  const withSelector = [...assigned.keys()].find((f) => serves(f, PRESENTATION_SELECTOR));
  withSelector && assigned.get(withSelector).push(PRESENTATION_SELECTOR);
  return [...assigned].map(([face, marks]) => ({ file: face.file, marks }));
}

const hex = (code) => code.toString(16).toUpperCase();

async function marksFaces() {
  const rules = [];
  for (const { file, marks } of pageMarks()) {
    const text = String.fromCodePoint(...marks);
    const font = await subsetFont(fs.readFileSync(file), text, { targetFormat: "woff2" });
    rules.push(
      `@font-face{font-family:"${MARKS_FAMILY}";font-style:normal;font-weight:400;` +
        `font-display:block;src:url(data:font/woff2;base64,${font.toString("base64")}) ` +
        `format("woff2");unicode-range:${marks.map((c) => `U+${hex(c)}`).join(",")}}`,
    );
  }
  return rules.join("");
}

// The Vite plugin: puts the faces at the top of the built style sheet.
export function pageMarksPlugin() {
  return {
    name: "tarnwick-page-marks",
    apply: "build",
    async generateBundle(_options, bundle) {
      const faces = await marksFaces();
      for (const [name, file] of Object.entries(bundle)) {
        if (file.type === "asset" && name.endsWith(".css")) {
          // A leading @charset must stay first.
          const css = String(file.source);
          const charset = /^@charset "[^"]*";/.exec(css)?.[0] ?? "";
          file.source = charset + faces + css.slice(charset.length);
        }
      }
    },
  };
}
