// Bundles the page into <out-dir>: index.html, assets/app.js, assets/app.css and the fonts.
//   node build.mjs <out-dir>
// The host embeds every file of <out-dir>, so nothing else may be written there.
import { build } from "esbuild";
import { copyFile, mkdir, rm } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const outDir = resolve(process.argv[2] ?? join(here, "dist"));

await rm(outDir, { recursive: true, force: true });
await mkdir(join(outDir, "assets"), { recursive: true });
await build({
  entryPoints: { app: join(here, "src/main.tsx") },
  outdir: join(outDir, "assets"),
  bundle: true,
  format: "esm",
  target: "es2022",
  minify: true,
  jsx: "automatic",
  jsxImportSource: "preact",
  legalComments: "none",
  // The bundled fonts land next to the script and are served by the private scheme.
  loader: { ".woff2": "file" },
  assetNames: "[name]-[hash]",
  logLevel: "warning",
});
await copyFile(join(here, "index.html"), join(outDir, "index.html"));
