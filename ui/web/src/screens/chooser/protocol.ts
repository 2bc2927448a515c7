// The bridge contract of the vault chooser (local folder, Drive, recent vaults): its view, as its
// view model in ui/ builds it, and its intents, commands named "chooser.<verb>". Kept in step with
// the C++ table (a test in tests/ui checks the names).

export interface RecentVault {
  key: string;
  kind: "local" | "drive";
  title: string;
  detail: string;
  busy: boolean;
}

/** What the page renders for this screen; the `view` events of screen "chooser" carry it. */
export interface ChooserView {
  busy: "" | "local" | "drive" | "recent";
  /** Every action is disabled while one runs. */
  disabled: boolean;
  /** The store's message about the automatic reopen, empty when none. */
  diagnostic: string;
  /** The last action's error, empty when none. */
  error: string;
  localLabel: string;
  driveLabel: string;
  /** A sign-in waits for the browser: it can be given up. */
  canCancelSignIn: boolean;
  recent: RecentVault[];
}

type Empty = Record<string, never>;

/** The screen's intents. */
export interface ChooserCommands {
  "chooser.open_local": { args: Empty; result: null };
  "chooser.connect_drive": { args: Empty; result: null };
  "chooser.cancel_sign_in": { args: Empty; result: null };
  "chooser.open_recent": { args: { key: string }; result: null };
}
