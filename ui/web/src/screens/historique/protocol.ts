// The bridge contract of the history tab: its view, as its view model in ui/ builds it, and its
// intents, commands named "historique.<verb>". Kept in step with the C++ table (a test in tests/ui checks
// the names).

type Empty = Record<string, never>;

export interface HistoryRow {
  id: string;
  date: string;
  colour: string;
  description: string;
  subCategory: string;
  amount: string;
  tone: string;
  armed: boolean;
  deleteLabel: string;
}

export interface HistorySortButton {
  key: "date" | "montant";
  label: string;
  active: boolean;
}

/** What the page renders for this screen; the `view` events of screen "historique" carry it. */
export interface HistoriqueView {
  exportsEnabled: boolean;
  notice: string;
  /** The notice reports a failure (an import or an export that could not be done). */
  noticeFailed: boolean;
  /** No visible entry at all. */
  empty: boolean;
  sort: HistorySortButton[];
  query: string;
  /** "N sur M" while a search narrows the list, else empty. */
  counter: string;
  /** The text shown when a search finds nothing, else empty. */
  noMatch: string;
  /** Rows of the (searched) list in all; `rows` holds those from `offset` on. */
  total: number;
  offset: number;
  rows: HistoryRow[];
  /** A picked backup waits for the user's yes or no. */
  confirmImport: boolean;
  importing: boolean;
}

/** Where an exported file was saved. */
export interface SavedPath {
  path: string;
}

/** The screen's intents. */
export interface HistoriqueCommands {
  "historique.sort": { args: { key: "date" | "montant" }; result: null };
  "historique.search": { args: { query: string }; result: null };
  "historique.show_rows": { args: { offset: number; count: number }; result: null };
  "historique.delete": { args: { id: string }; result: null };
  "historique.disarm": { args: { id: string }; result: null };
  "historique.export_csv": { args: Empty; result: SavedPath };
  "historique.export_json": { args: Empty; result: SavedPath };
  "historique.import": { args: Empty; result: null };
  "historique.import_confirm": { args: Empty; result: null };
  "historique.import_cancel": { args: Empty; result: null };
}
