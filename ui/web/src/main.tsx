import { render } from "preact";
import { useEffect, useState } from "preact/hooks";
import { type BridgeError, invoke } from "./bridge";
import type { AppInfo } from "./protocol";
import "./style.css";

type Status = { kind: "waiting" } | { kind: "ready"; info: AppInfo } | { kind: "failed"; message: string };

function Placeholder() {
  const [status, setStatus] = useState<Status>({ kind: "waiting" });

  useEffect(() => {
    invoke("app_info", {}).then(
      (info) => setStatus({ kind: "ready", info }),
      (error: BridgeError) => setStatus({ kind: "failed", message: error.message }),
    );
  }, []);

  return (
    <main class="placeholder">
      <div class="mark" aria-hidden="true">
        <svg viewBox="0 0 32 32" width="56" height="56">
          <rect x="2" y="2" width="28" height="28" rx="6.4" fill="var(--accent)" />
          <polyline points="7.7,21.8 13.4,16 17.9,19.2 24.6,10.9" fill="none" stroke="var(--accent-ink)"
            stroke-width="2.9" stroke-linecap="round" stroke-linejoin="round" />
        </svg>
      </div>
      <h1>Orvane</h1>
      {status.kind === "waiting" && <p class="muted">Connexion à l’application…</p>}
      {status.kind === "ready" && (
        <p class="muted" data-testid="app-info">
          Version {status.info.version} · {status.info.identifier}
        </p>
      )}
      {status.kind === "failed" && (
        <p class="error" role="alert">
          {status.message}
        </p>
      )}
    </main>
  );
}

render(<Placeholder />, document.getElementById("app")!);
