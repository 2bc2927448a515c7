// The bridge contract of the dashboard tab: its view, as its view model in ui/ builds it, and its
// intents, commands named "dashboard.<verb>". Kept in step with the C++ table (a test in tests/ui checks
// the names).

/** What the page renders for this screen; the `view` events of screen "dashboard" carry it. */
export interface DashboardView {}

/** The screen's intents. */
export interface DashboardCommands {}
