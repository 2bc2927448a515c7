// Style sheets are bundled by esbuild next to the script (assets/app.css).
declare module "*.css";
