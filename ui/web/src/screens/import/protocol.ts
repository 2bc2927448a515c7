// The bridge contract of the statement check tab: its view, as its view model in ui/ builds it, and its
// intents, commands named "import.<verb>". Kept in step with the C++ table (a test in tests/ui checks
// the names). The statement itself never crosses the bridge: the host reads and keeps it.

type Empty = Record<string, never>;

/** An amount as the user reads it, and whether it shows in the positive colour (≥ 0). */
export interface ImportMoney {
  text: string;
  positive: boolean;
}

export type ColumnRole = "date" | "label" | "amount" | "debit" | "credit";
export type AmountMode = "single" | "debitCredit";
export type ResolveAction = "create" | "ignore" | "keep" | "delete" | "bank" | "mine";

/** Step 1 once a file is read: the tiles, the drop-downs' entries (value −1 first) and the choice. */
export interface ImportTable {
  tiles: { label: string; value: number }[];
  options: { value: number; label: string }[];
  columns: Record<ColumnRole, number>;
  mode: AmountMode;
  next: { text: string; enabled: boolean };
}

export interface ImportPick {
  /** The chooser is open or a file is being read: the panel takes nothing else. */
  busy: boolean;
  reading: boolean;
  /** A file is dragged over the window. */
  dropHover: boolean;
  error: string;
  table: ImportTable | null;
}

export interface ImportRange {
  from: string;
  to: string;
  canStart: boolean;
}

interface ItemBase {
  id: string;
  badge: string;
}

export interface MissingAppItem extends ItemBase {
  type: "missing-app";
  label: string;
  amount: ImportMoney;
  date: string;
  linkOpen: boolean;
  linkText: string;
  /** Present while the link panel is open. */
  links?: { id: string; description: string; amount: ImportMoney; date: string }[];
  linkEmpty?: string;
}

export interface MissingBankItem extends ItemBase {
  type: "missing-bank";
  entry: { description: string; amount: ImportMoney; date: string; panier: string } | null;
  notFound?: string;
}

export interface AmountDiffItem extends ItemBase {
  type: "amount-diff";
  mine: { label: string; amount: string; text: string };
  bank: { label: string; amount: string; text: string };
}

/** A kind of finding this version does not know: it can only be set aside. */
export interface OtherItem extends ItemBase {
  type: "other";
}

export type ImportItem = MissingAppItem | MissingBankItem | AmountDiffItem | OtherItem;

export interface ImportCheck {
  count: number;
  countText: string;
  item: ImportItem | null;
}

/** What the page renders for this screen; the `view` events of screen "import" carry it. */
export interface ImportView {
  title: string;
  step: 1 | 2 | 3;
  subtitle: string;
  pick?: ImportPick;
  range?: ImportRange;
  check?: ImportCheck;
}

/** The screen's intents. */
export interface ImportCommands {
  "import.pick": { args: Empty; result: null };
  "import.set_column": { args: { role: ColumnRole; index: number }; result: null };
  "import.set_mode": { args: { mode: AmountMode }; result: null };
  "import.change": { args: Empty; result: null };
  "import.next": { args: Empty; result: null };
  "import.set_range": { args: { from?: string; to?: string }; result: null };
  "import.back": { args: Empty; result: null };
  "import.start": { args: Empty; result: null };
  "import.toggle_link": { args: { id: string }; result: null };
  "import.resolve": { args: { id: string; action: ResolveAction }; result: null };
  "import.link": { args: { id: string; bankId: string }; result: null };
  "import.again": { args: Empty; result: null };
}
