// The bridge contract of the vault chooser (local folder, Drive, recent vaults): its view, as its view model in ui/ builds it, and its
// intents, commands named "chooser.<verb>". Kept in step with the C++ table (a test in tests/ui checks
// the names).

/** What the page renders for this screen; the `view` events of screen "chooser" carry it. */
export interface ChooserView {}

/** The screen's intents. */
export interface ChooserCommands {}
