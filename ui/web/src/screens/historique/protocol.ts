// The bridge contract of the history tab: its view, as its view model in ui/ builds it, and its
// intents, commands named "historique.<verb>". Kept in step with the C++ table (a test in tests/ui checks
// the names).

/** What the page renders for this screen; the `view` events of screen "historique" carry it. */
export interface HistoriqueView {}

/** The screen's intents. */
export interface HistoriqueCommands {}
