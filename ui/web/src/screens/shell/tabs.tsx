// The screen each tab shows. A tab's screen lives while the tab is current: leaving the tab
// unmounts it (its view closes, its model forgets the screen's state) and coming back starts
// it fresh. The screens' helpers replace a placeholder by their component here.
import type { FunctionComponent } from "preact";
import { StatementCheckScreen } from "../import/StatementCheckScreen";
import type { TabId } from "./protocol";

function placeholder(title: string): FunctionComponent {
  return () => (
    <div class="screen screen-placeholder">
      <h1 class="screen-title">{title}</h1>
      <p class="muted">Cet écran arrive bientôt.</p>
    </div>
  );
}

export const TAB_SCREENS: Record<TabId, FunctionComponent> = {
  dashboard: placeholder("Tableau de bord"),
  saisie: placeholder("Nouvelle dépense"),
  historique: placeholder("Historique"),
  import: StatementCheckScreen,
};
