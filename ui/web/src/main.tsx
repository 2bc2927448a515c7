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
// A face is fetched and decoded only once a layout finds text in it, which would lay out and paint
// the first frame twice (in the system's face, then in its own) and cost a system font look-up.
// The two faces every screen shows are asked for now, while the host answers the first views.
for (const face of ['1em "Hanken Grotesk"', '600 1em "Space Grotesk"']) {
  void document.fonts.load(face).catch(() => undefined);
}
render(
  <ErrorBoundary>
    <App />
  </ErrorBoundary>,
  document.getElementById("app")!,
);
