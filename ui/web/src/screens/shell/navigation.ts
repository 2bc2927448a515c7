// Navigation between the tabs: each change of tab adds an entry of the window's history carrying
// the tab under "onglet"; back and forward (Alt+Left / Alt+Right here, the mouse's back and forward
// buttons in the host, which moves the view's history) make the entry's tab current, "dashboard"
// when the entry has none.
//
// While another tab shows, the dashboard's view stays open ahead (a fresh opening each time the
// dashboard is left, so its cycle choice starts automatic again): its `view` events keep it
// current, and choosing the tab paints it at once, without a trip to the host first.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { dropPreopenedView, preopenView } from "../../view";
import type { TabId } from "./protocol";

const TABS: readonly TabId[] = ["dashboard", "saisie", "historique", "import"];
// The tab whose view is kept open while another one shows.
const AHEAD: TabId = "dashboard";

function entryTab(state: unknown): TabId {
  const tab = (state as { onglet?: unknown } | null)?.onglet;
  return TABS.includes(tab as TabId) ? (tab as TabId) : "dashboard";
}

/** The current tab and the way to choose one; history entries follow. */
export function useTabNavigation(): [TabId, (tab: TabId) => void] {
  // The frame starts on the dashboard each time it is shown.
  const [tab, setTab] = useState<TabId>("dashboard");
  // The tab chosen last: the one shown, or the one whose view is on its way.
  const current = useRef(tab);
  const shown = useRef(tab);
  shown.current = tab;

  // Shows `next` once its view is in (a few milliseconds), so that it is painted whole at once;
  // a tab chosen meanwhile wins.
  const show = useCallback((next: TabId) => {
    current.current = next;
    if (next === shown.current) return;
    void preopenView(next).then(() => {
      if (current.current === next) setTab(next);
      else if (next !== AHEAD) dropPreopenedView(next);
    });
  }, []);

  // Opened once the dashboard's screen has closed its own view (its unmount comes first).
  useEffect(() => {
    if (tab !== AHEAD) void preopenView(AHEAD).catch(() => undefined);
  }, [tab]);
  useEffect(() => () => dropPreopenedView(AHEAD), []);

  useEffect(() => {
    // The frame stamps the current entry with the current tab when it is shown.
    history.replaceState({ ...(history.state ?? {}), onglet: current.current }, "");
    const onPop = (event: PopStateEvent) => show(entryTab(event.state));
    const onKey = (event: KeyboardEvent) => {
      if (!event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
      if (event.key === "ArrowLeft") {
        event.preventDefault();
        history.back();
      } else if (event.key === "ArrowRight") {
        event.preventDefault();
        history.forward();
      }
    };
    addEventListener("popstate", onPop);
    addEventListener("keydown", onKey);
    return () => {
      removeEventListener("popstate", onPop);
      removeEventListener("keydown", onKey);
    };
  }, []);

  const choose = useCallback(
    (next: TabId) => {
      if (current.current === next) return;
      history.pushState({ onglet: next }, "");
      show(next);
    },
    [show],
  );
  return [tab, choose];
}

/** Whether the window is at least `px` wide; follows resizes. */
export function useMinWidth(px: number): boolean {
  const query = `(min-width: ${px}px)`;
  const [matches, setMatches] = useState(() => matchMedia(query).matches);
  useEffect(() => {
    const list = matchMedia(query);
    const onChange = () => setMatches(list.matches);
    list.addEventListener("change", onChange);
    onChange();
    return () => list.removeEventListener("change", onChange);
  }, [query]);
  return matches;
}
