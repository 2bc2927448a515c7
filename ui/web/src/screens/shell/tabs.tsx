// The screen each tab shows. A tab's screen lives while the tab is current: leaving the tab
// unmounts it (its view closes, its model forgets the screen's state) and coming back starts
// it fresh.
import type { FunctionComponent } from "preact";
import { DashboardScreen } from "../dashboard/DashboardScreen";
import { HistoryScreen } from "../historique/HistoryScreen";
import { StatementCheckScreen } from "../import/StatementCheckScreen";
import { EntryForm } from "../saisie/EntryForm";
import type { TabId } from "./protocol";

export const TAB_SCREENS: Record<TabId, FunctionComponent> = {
  dashboard: DashboardScreen,
  saisie: EntryForm,
  historique: HistoryScreen,
  import: StatementCheckScreen,
};
