// Two adjacent square buttons: the sun sets the light theme, the moon the dark one; the segment of
// the current theme is raised.
import { IconMoon, IconSun } from "../../widgets/icons";
import type { ThemeName } from "./protocol";
import { setTheme } from "./theme";

export function ThemeToggle({ theme }: { theme: ThemeName }) {
  return (
    <div class="theme-toggle" role="group" aria-label="Thème">
      <button
        type="button"
        class={theme === "light" ? "theme-seg theme-seg-on" : "theme-seg"}
        title="Clair"
        aria-label="Thème clair"
        aria-pressed={theme === "light"}
        onClick={() => setTheme("light")}
      >
        <IconSun size={16} />
      </button>
      <button
        type="button"
        class={theme === "dark" ? "theme-seg theme-seg-on" : "theme-seg"}
        title="Sombre"
        aria-label="Thème sombre"
        aria-pressed={theme === "dark"}
        onClick={() => setTheme("dark")}
      >
        <IconMoon size={16} />
      </button>
    </div>
  );
}
