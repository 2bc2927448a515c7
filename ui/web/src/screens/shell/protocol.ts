// The bridge contract of the application frame (tabs, vault button, refresh, sync banner, focus rule): its view, as its view model in ui/ builds it, and its
// intents, commands named "shell.<verb>". Kept in step with the C++ table (a test in tests/ui checks
// the names).

/** What the page renders for this screen; the `view` events of screen "shell" carry it. */
export interface ShellView {}

/** The screen's intents. */
export interface ShellCommands {}
