// The bridge contract of the application frame (what fills the window, tabs, vault button,
// refresh, sync banner, theme, focus rule): its view, as its view model in ui/ builds it, and its
// intents, commands named "shell.<verb>". Kept in step with the C++ table (a test in tests/ui checks
// the names).

export type ThemeName = "dark" | "light";
export type TabId = "dashboard" | "saisie" | "historique" | "import";

export interface ShellTab {
  id: TabId;
  /** The label in the sidebar. */
  label: string;
  /** The short label in the bottom tab bar. */
  short: string;
}

/** What the page renders for this screen; the `view` events of screen "shell" carry it. */
export interface ShellView {
  /** What fills the window. */
  content: "loading" | "chooser" | "drive" | "frame";
  loadingText: string;
  theme: ThemeName;
  vaultName: string;
  syncing: boolean;
  refreshLabel: string;
  /** The sync banner, null when there is nothing to show. */
  banner: { message: string; retryLabel: string; retryDisabled: boolean } | null;
  /** The number on the "import" tab, empty when nothing is pending. */
  pendingBadge: string;
  tabs: ShellTab[];
}

type Empty = Record<string, never>;

/** The screen's intents. */
export interface ShellCommands {
  "shell.refresh": { args: Empty; result: null };
  "shell.focus": { args: Empty; result: null };
  "shell.switch_store": { args: Empty; result: null };
  "shell.set_theme": { args: { theme: ThemeName }; result: null };
}
