// The bridge contract of the expense entry form tab: its view, as its view model in ui/ builds it, and its
// intents, commands named "saisie.<verb>". Kept in step with the C++ table (a test in tests/ui checks
// the names).

/** What the page renders for this screen; the `view` events of screen "saisie" carry it. */
export interface SaisieView {}

/** The screen's intents. */
export interface SaisieCommands {}
