// The bridge contract of the Drive folder browser: its view, as its view model in ui/ builds it, and its
// intents, commands named "drive.<verb>". Kept in step with the C++ table (a test in tests/ui checks
// the names).

/** What the page renders for this screen; the `view` events of screen "drive" carry it. */
export interface DriveView {}

/** The screen's intents. */
export interface DriveCommands {}
