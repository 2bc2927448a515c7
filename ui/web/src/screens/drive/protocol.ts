// The bridge contract of the Drive folder browser: its view, as its view model in ui/ builds it,
// and its intents, commands named "drive.<verb>". Kept in step with the C++ table (a test in
// tests/ui checks the names).

export interface DriveCrumb {
  index: number;
  name: string;
  /** The current folder: shown in ink, bold and disabled. */
  current: boolean;
}

/** What the page renders for this screen; the `view` events of screen "drive" carry it. */
export interface DriveView {
  path: DriveCrumb[];
  content: "loading" | "error" | "empty" | "list";
  folders: { id: string; name: string }[];
  error: string;
  opening: boolean;
  useLabel: string;
  useDisabled: boolean;
  backDisabled: boolean;
  movesDisabled: boolean;
}

type Empty = Record<string, never>;

/** The screen's intents. */
export interface DriveCommands {
  "drive.enter": { args: { id: string }; result: null };
  "drive.crumb": { args: { index: number }; result: null };
  "drive.retry": { args: Empty; result: null };
  "drive.use": { args: Empty; result: null };
  "drive.back": { args: Empty; result: null };
}
