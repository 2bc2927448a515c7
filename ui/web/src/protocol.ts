// The bridge's contract: every command the host's table answers, with its arguments and result, and
// every event the host sends, with its payload. The page calls the host only through these names;
// a test of the host (tests/ui) checks that they are exactly the names of the C++ table.
//
// Naming: core commands are `<area>_<verb>` (store_add, vault_switch, drive_connect); a screen's
// intents are `<screen>.<verb>` and live with its view type in screens/<screen>/protocol.ts (see
// ARCHITECTURE.md, "The page and its views").
import type { ChooserCommands, ChooserView } from "./screens/chooser/protocol";
import type { DashboardCommands, DashboardView } from "./screens/dashboard/protocol";
import type { DriveCommands, DriveView } from "./screens/drive/protocol";
import type { HistoriqueCommands, HistoriqueView } from "./screens/historique/protocol";
import type { ImportCommands, ImportView } from "./screens/import/protocol";
import type { SaisieCommands, SaisieView } from "./screens/saisie/protocol";
import type { ShellCommands, ShellView } from "./screens/shell/protocol";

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

/** Every screen's view, by screen id. */
export interface Views {
  shell: ShellView;
  chooser: ChooserView;
  drive: DriveView;
  dashboard: DashboardView;
  saisie: SaisieView;
  historique: HistoriqueView;
  import: ImportView;
}
export type ScreenId = keyof Views;

/** The payload of `view_open` and of the `view` event. */
export interface ViewPayload<S extends ScreenId = ScreenId> {
  screen: S;
  revision: number;
  view: Views[S];
}

/** The commands of the host's table, always present: the core ones and every screen's intents. */
export interface Commands
  extends ShellCommands,
    ChooserCommands,
    DriveCommands,
    DashboardCommands,
    SaisieCommands,
    HistoriqueCommands,
    ImportCommands {
  app_info: { args: Empty; result: AppInfo };
  open_url: { args: { url: string }; result: null };
  frame_painted: { args: { at: number; steps?: Record<string, number> }; result: null };
  oauth_loopback_port: { args: Empty; result: number };

  store_state: { args: Empty; result: StoreState };
  store_transactions: { args: Empty; result: TransactionRecord[] };
  store_add: {
    args: { date: string; description: string; montant: number; panier: string; sousCategorie: string };
    result: TransactionRecord;
  };
  store_remove: { args: { id: string }; result: null };
  figures: { args: { cycle?: string }; result: unknown };

  view_open: { args: { screen: ScreenId }; result: ViewPayload };
  view_close: { args: { screen: ScreenId }; result: null };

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
  automation_pick_file: { args: { path: string }; result: null };
}

/** The events the host sends, by name, with their payloads. */
export interface Events {
  state: StoreState;
  view: ViewPayload;
  "oauth://code": string;
}

export type CommandName = keyof Commands;
export type EventName = keyof Events;
