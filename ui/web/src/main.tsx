// The page: the shell renders what the host's view models hand it and sends intents back.
import { render } from "preact";
import { mark } from "./marks";
import { ErrorBoundary } from "./screens/shell/ErrorPage";
import { App } from "./screens/shell/App";
import "./fonts.css";
import "./theme.css";
import "./widgets/widgets.css";
import "./style.css";

mark("theme:start", document.documentElement.dataset.theme ?? "");
render(
  <ErrorBoundary>
    <App />
  </ErrorBoundary>,
  document.getElementById("app")!,
);
