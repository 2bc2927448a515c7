// The shell: what fills the window follows the shell's view (loading screen, vault chooser, Drive
// folder browser or the frame). It also carries the window-wide rules: the focus rule's events,
// F5 and Ctrl+R as the refresh button, and the theme kept in step with the view.
import { useEffect, useState } from "preact/hooks";
import { invoke } from "../../bridge";
import { mark } from "../../marks";
import { dropPreopenedView, preopenView, useView } from "../../view";
import { VaultChooser } from "../chooser/VaultChooser";
import { DriveBrowser } from "../drive/DriveBrowser";
import { AppFrame } from "./AppFrame";
import { ErrorPage } from "./ErrorPage";
import { LoadingScreen } from "./LoadingScreen";
import { applyTheme } from "./theme";

function useWindowRules() {
  useEffect(() => {
    // The focus rule: the window gained focus or its content became visible, and it is visible.
    const onFocus = () => {
      if (document.visibilityState === "visible") void invoke("shell.focus", {}).catch(() => undefined);
    };
    const onKey = (event: KeyboardEvent) => {
      const key = event.key.toLowerCase();
      if (event.key === "F5" || (event.ctrlKey && !event.altKey && key === "r")) {
        event.preventDefault();
        void invoke("shell.refresh", {}).catch(() => undefined);
      }
    };
    addEventListener("focus", onFocus);
    document.addEventListener("visibilitychange", onFocus);
    addEventListener("keydown", onKey);
    return () => {
      removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onFocus);
      removeEventListener("keydown", onKey);
    };
  }, []);
}

export function App() {
  const state = useView("shell");
  // The frame opens on the dashboard: its view is asked for with the shell's, not once the frame
  // is drawn, so the first frame is painted with the figures in it. Dropped if no frame comes.
  useState(() => void preopenView("dashboard").catch(() => undefined));
  const content = state.kind === "ready" ? state.view.content : state.kind;
  useEffect(() => {
    if (content === "chooser" || content === "drive" || content === "failed") dropPreopenedView("dashboard");
  }, [content]);
  useWindowRules();
  const theme = state.kind === "ready" ? state.view.theme : undefined;
  useEffect(() => {
    if (theme) applyTheme(theme);
  }, [theme]);

  const shown =
    state.kind === "ready"
      ? `${state.view.content}:${state.view.content === "loading" ? state.view.loadingText : ""}`
      : state.kind === "loading"
        ? "loading:Chargement…"
        : "failed:";
  useEffect(() => {
    const [content, text] = shown.split(":");
    mark(`content:${content}`, text);
  }, [shown]);

  if (state.kind === "failed") return <ErrorPage status={500} message={state.message} />;
  if (state.kind === "loading") return <LoadingScreen text="Chargement…" />;
  const { view } = state;
  switch (view.content) {
    case "loading":
      return <LoadingScreen text={view.loadingText} />;
    case "chooser":
      return <VaultChooser theme={view.theme} />;
    case "drive":
      return <DriveBrowser />;
    case "frame":
      return <AppFrame view={view} />;
  }
}
