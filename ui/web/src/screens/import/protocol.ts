// The bridge contract of the statement check tab: its view, as its view model in ui/ builds it, and its
// intents, commands named "import.<verb>". Kept in step with the C++ table (a test in tests/ui checks
// the names).

/** What the page renders for this screen; the `view` events of screen "import" carry it. */
export interface ImportView {}

/** The screen's intents. */
export interface ImportCommands {}
