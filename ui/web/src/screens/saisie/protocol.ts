// The bridge contract of the expense entry form tab: its view, as its view model in ui/ builds it, and its
// intents, commands named "saisie.<verb>". Kept in step with the C++ table (a test in tests/ui checks
// the names).

type Empty = Record<string, never>;

/** A category button of the grid. `colour` is a colour role of the theme. */
export interface SaisieCategory {
  name: string;
  colour: string;
  selected: boolean;
}

/** What the page renders for this screen; the `view` events of screen "saisie" carry it. */
export interface SaisieView {
  /** Grows whenever the model itself sets the fields' texts: the inputs then show the view's texts. */
  fill: number;
  description: string;
  /** The amount field's text as last sent. */
  amount: string;
  /** The amount field's own warning (a third decimal), empty when none. */
  amountWarning: string;
  incoming: boolean;
  directionGlyph: string;
  directionText: string;
  category: string;
  categories: SaisieCategory[];
  subCategory: string;
  suggestions: string[];
  date: string;
  /** The cycle of the date, capitalised; empty when the date is not a day. */
  cycle: string;
  valid: boolean;
  justSaved: boolean;
  submitLabel: string;
}

export type SaisieField = "description" | "amount" | "subCategory" | "date";

/** The screen's intents. */
export interface SaisieCommands {
  "saisie.set_field": { args: { field: SaisieField; value: string }; result: null };
  "saisie.choose_category": { args: { category: string }; result: null };
  "saisie.toggle_direction": { args: Empty; result: null };
  "saisie.submit": { args: Empty; result: { saved: boolean } };
  "saisie.cancel": { args: Empty; result: null };
}
