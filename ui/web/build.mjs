// Bundles the page into <out-dir>: index.html, assets/app.js, assets/app.css and the fonts.
//   node build.mjs <out-dir>
// The host embeds every file of <out-dir>, so nothing else may be written there.
import { build } from "esbuild";
import { mkdir, readdir, readFile, rm, writeFile } from "node:fs/promises";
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
// The Latin faces every screen shows are asked for with the page, beside its script, rather than
// once the first layout finds text in them: the first frame is then painted in its own faces,
// without a second full paint when they arrive.
const faces = (await readdir(join(outDir, "assets"))).filter((name) => /-latin-wght-normal-.*\.woff2$/.test(name));
const preloads = faces
  .map((name) => `    <link rel="preload" href="/assets/${name}" as="font" type="font/woff2" crossorigin />\n`)
  .join("");
const page = await readFile(join(here, "index.html"), "utf8");
await writeFile(join(outDir, "index.html"), page.replace("    <link rel=\"stylesheet\"", `${preloads}    <link rel="stylesheet"`));
