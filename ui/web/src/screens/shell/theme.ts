// The theme on the page: the host sets data-theme on <html> before the first paint from the stored
// value; the shell's view keeps it in step afterwards.
import { invoke } from "../../bridge";
import type { ThemeName } from "./protocol";

export function applyTheme(theme: ThemeName) {
  if (document.documentElement.dataset.theme !== theme) document.documentElement.dataset.theme = theme;
}

/** Applies `theme` at once and asks the host to store it. */
export function setTheme(theme: ThemeName) {
  applyTheme(theme);
  void invoke("shell.set_theme", { theme }).catch(() => undefined);
}
