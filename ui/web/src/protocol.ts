// The bridge's contract: every command the host's table answers, with its arguments and result, and
// every event the host sends, with its payload. The page calls the host only through these names;
// a test of the host (tests/ui) checks that they are exactly the names of the C++ table.
//
// Naming: core commands are `<area>_<verb>` (store_add, vault_switch, drive_connect); a screen's
// intents are `<screen>.<verb>` (see ARCHITECTURE.md, "The page and its views").

/** A ledger entry as the host hands it over (members the host does not know are carried too). */
export interface TransactionRecord {
  id: string;
  date: string;
  cycle: string;
  description: string;
  montant: number;
  panier: string;
  sousCategorie: string;
  updatedAt: string;
  deletedAt?: string;
  reconciled?: boolean;
  [member: string]: unknown;
}

/** Where a vault lives, as kept in the recent vaults list. */
export interface StoreRef {
  backend: string;
  path?: string;
  folderId?: string;
  storeName?: string;
}

/** A recent vault as `vault_recent` lists it: the ref, its identity key and its display name. */
export interface RecentStore extends StoreRef {
  key: string;
  name: string;
}

/** The shell's flags, the payload of the `state` event. */
export interface StoreState {
  revision: number;
  ready: boolean;
  bound: boolean;
  coffreName: string;
  syncing: boolean;
  reopening: boolean;
  reopenError: string;
}

export interface AppInfo {
  name: string;
  version: string;
  identifier: string;
}

export interface DriveFolder {
  id: string;
  name: string;
}

/** Where an exported file was saved. */
export interface SavedFile {
  path: string;
}

type Empty = Record<string, never>;

/** The commands of the host's table, always present. */
export interface Commands {
  app_info: { args: Empty; result: AppInfo };
  open_url: { args: { url: string }; result: null };
  oauth_loopback_port: { args: Empty; result: number };

  store_state: { args: Empty; result: StoreState };
  store_transactions: { args: Empty; result: TransactionRecord[] };
  store_add: {
    args: { date: string; description: string; montant: number; panier: string; sousCategorie: string };
    result: TransactionRecord;
  };
  store_remove: { args: { id: string }; result: null };
  figures: { args: { cycle?: string }; result: unknown };

  vault_open_local: { args: Empty; result: null };
  vault_bind: { args: { ref: StoreRef }; result: null };
  vault_recent: { args: Empty; result: RecentStore[] };
  vault_switch: { args: Empty; result: null };
  vault_sync_now: { args: Empty; result: null };
  vault_refresh: { args: { silent?: boolean }; result: null };
  ledger_export_json: { args: Empty; result: SavedFile };
  ledger_import_json: { args: { text: string }; result: null };
  transactions_export_csv: { args: Empty; result: SavedFile };

  drive_connect: { args: Empty; result: null };
  drive_cancel_sign_in: { args: Empty; result: null };
  drive_list_folders: { args: { parentId?: string }; result: DriveFolder[] };
  drive_has_plan: { args: { folderId?: string }; result: boolean };
  drive_open_at: { args: { folderId?: string; name?: string }; result: null };
}

/** Commands that exist only under the host's test switch `--automation`. */
export interface AutomationCommands {
  automation_emit: { args: { name: string; payload?: unknown }; result: null };
  automation_pick_folder: { args: { path: string }; result: null };
}

/** The events the host sends, by name, with their payloads. */
export interface Events {
  state: StoreState;
  "oauth://code": string;
}

export type CommandName = keyof Commands;
export type EventName = keyof Events;
