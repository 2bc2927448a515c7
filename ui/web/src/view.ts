// A screen's view as the host's view model hands it over: open it, render every `view` event for
// it, close it when the screen goes away. See ARCHITECTURE.md, "The page and its views".
//
// A screen about to be shown can be opened beforehand (`preopenView`): the tabs switch once its
// view is in hand, so the new screen is painted with its content, not first as an empty box.
import { useLayoutEffect, useState } from "preact/hooks";
import { type BridgeError, invoke, listen } from "./bridge";
import { mark } from "./marks";
import type { ScreenId, Views } from "./protocol";

export type ViewState<S extends ScreenId> =
  | { kind: "loading" }
  | { kind: "ready"; view: Views[S] }
  | { kind: "failed"; message: string };

/** One opening of a screen's view: its latest state, kept by the host's answer and events. */
class ViewSession<S extends ScreenId> {
  state: ViewState<S> = { kind: "loading" };
  onChange: ((state: ViewState<S>) => void) | undefined;
  /** Settles once the first view (or the failure) is in. */
  readonly ready: Promise<void>;
  private revision = -1;
  private closed = false;
  private readonly stop: () => void;

  constructor(readonly screen: S) {
    this.stop = listen("view", (event) => {
      const { payload } = event;
      if (payload.screen !== screen || payload.revision <= this.revision) return;
      this.revision = payload.revision;
      this.set({ kind: "ready", view: payload.view as Views[S] });
    });
    this.ready = invoke("view_open", { screen }).then(
      (opened) => {
        mark(`view:${screen}`);
        if (this.closed || opened.revision <= this.revision) return;
        this.revision = opened.revision;
        this.set({ kind: "ready", view: opened.view as Views[S] });
      },
      (error: BridgeError) => {
        if (!this.closed) this.set({ kind: "failed", message: error.message });
      },
    );
  }

  close() {
    if (this.closed) return;
    this.closed = true;
    this.stop();
    void invoke("view_close", { screen: this.screen }).catch(() => undefined);
  }

  private set(state: ViewState<S>) {
    this.state = state;
    this.onChange?.(state);
  }
}

// Views opened ahead of their screen, waiting for it to mount.
const waiting = new Map<ScreenId, ViewSession<ScreenId>>();

/** Opens `screen`'s view before its screen mounts; settles when the view (or a failure) is in. */
export function preopenView(screen: ScreenId): Promise<void> {
  let session = waiting.get(screen);
  if (!session) {
    session = new ViewSession(screen);
    waiting.set(screen, session);
  }
  return session.ready;
}

/** Closes a view opened ahead whose screen will not be shown after all. */
export function dropPreopenedView(screen: ScreenId) {
  waiting.get(screen)?.close();
  waiting.delete(screen);
}

/** The current view of `screen`; re-renders on each `view` event of that screen. */
export function useView<S extends ScreenId>(screen: S): ViewState<S> {
  // The view opened ahead, if any, else a new opening: asked for while the screen renders, so the
  // answer can come before the first paint.
  const [session] = useState(() => {
    const ahead = waiting.get(screen);
    waiting.delete(screen);
    return (ahead as ViewSession<S> | undefined) ?? new ViewSession(screen);
  });
  const [state, setState] = useState<ViewState<S>>(session.state);
  useLayoutEffect(() => {
    session.onChange = setState;
    setState(session.state);
    return () => {
      session.onChange = undefined;
      session.close();
    };
  }, [session]);
  return state;
}
