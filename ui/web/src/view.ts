// A screen's view as the host's view model hands it over: open it, render every `view` event for
// it, close it when the screen goes away. See ARCHITECTURE.md, "The page and its views".
import { useEffect, useState } from "preact/hooks";
import { type BridgeError, invoke, listen } from "./bridge";
import type { ScreenId, Views } from "./protocol";

export type ViewState<S extends ScreenId> =
  | { kind: "loading" }
  | { kind: "ready"; view: Views[S] }
  | { kind: "failed"; message: string };

/** The current view of `screen`; re-renders on each `view` event of that screen. */
export function useView<S extends ScreenId>(screen: S): ViewState<S> {
  const [state, setState] = useState<ViewState<S>>({ kind: "loading" });
  useEffect(() => {
    let revision = -1;
    let live = true;
    const stop = listen("view", (event) => {
      const { payload } = event;
      if (payload.screen !== screen || payload.revision <= revision) return;
      revision = payload.revision;
      setState({ kind: "ready", view: payload.view as Views[S] });
    });
    invoke("view_open", { screen }).then(
      (opened) => {
        if (!live || opened.revision <= revision) return;
        revision = opened.revision;
        setState({ kind: "ready", view: opened.view as Views[S] });
      },
      (error: BridgeError) => live && setState({ kind: "failed", message: error.message }),
    );
    return () => {
      live = false;
      stop();
      void invoke("view_close", { screen }).catch(() => undefined);
    };
  }, [screen]);
  return state;
}
