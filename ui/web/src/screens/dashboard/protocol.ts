// The bridge contract of the dashboard tab: its view, as its view model in ui/ builds it, and its
// intents, commands named "dashboard.<verb>". Kept in step with the C++ table (a test in tests/ui checks
// the names).

/** A text with its colour role ("positive", "negative", "cat-envie", "ink"…). */
export interface Figure {
  text: string;
  tone: string;
}

export interface DashboardBudgetRow {
  panier: string;
  colour: string;
  /** "réel / cible" in whole euros. */
  amounts: string;
  gap: Figure;
  /** Width of the bar's fill and place of the target mark, in per cent (0 to 100). */
  fill: number;
  mark: number;
}

export interface DashboardCycleRow {
  label: string;
  value: string;
  tone: string;
}

export interface DashboardRecent {
  id: string;
  colour: string;
  description: string;
  /** Sub-category · date. */
  detail: string;
  amount: string;
  tone: string;
}

/** What the page renders for this screen; the `view` events of screen "dashboard" carry it. */
export interface DashboardView {
  header: string;
  /** The user's choice: "" for automatic. */
  choice: string;
  options: { value: string; label: string }[];
  /** The shown cycle has no entry: only the empty card follows the header. */
  empty: boolean;
  net?: Figure;
  rate?: Figure;
  income?: string;
  spending?: string;
  budget?: DashboardBudgetRow[];
  cycleTitle?: string;
  cycleRows?: DashboardCycleRow[];
  recent?: DashboardRecent[];
}

/** The screen's intents. */
export interface DashboardCommands {
  "dashboard.choose_cycle": { args: { cycle: string }; result: null };
}
