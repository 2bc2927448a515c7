// The dashboard: renders the "dashboard" view (every figure and text comes formatted from the
// model) and sends the cycle choice.
import { useId, useLayoutEffect } from "preact/hooks";
import { invoke } from "../../bridge";
import { markAfterPaint } from "../../marks";
import { useView } from "../../view";
import type { DashboardView, Figure } from "./protocol";
import "./dashboard.css";

const tone = (role: string) => ({ color: `var(--${role})` });

export function DashboardScreen() {
  const state = useView("dashboard");
  if (state.kind === "loading") return <div class="db-screen" aria-busy="true" />;
  if (state.kind === "failed")
    return (
      <div class="db-screen">
        <p class="db-failed" role="alert">
          {state.message}
        </p>
      </div>
    );
  return <Dashboard view={state.view} />;
}

function Dashboard({ view }: { view: DashboardView }) {
  const selectId = useId();
  useLayoutEffect(() => markAfterPaint("dashboard:painted", view.header), [view]);
  return (
    <div class="db-screen" data-testid="dashboard">
      <header class="db-head">
        <div>
          <h1 class="db-title">Tableau de bord</h1>
          <p class="db-sub" data-testid="dashboard-header">
            {view.header}
          </p>
        </div>
        <div class="db-select">
          <label for={selectId} class="db-hidden">
            Cycle affiché
          </label>
          <select
            id={selectId}
            value={view.choice}
            data-testid="dashboard-cycle"
            onChange={(e) => void invoke("dashboard.choose_cycle", { cycle: e.currentTarget.value }).catch(() => {})}
          >
            {view.options.map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </select>
          <svg class="db-chevron" viewBox="0 0 16 16" width="16" height="16" aria-hidden="true">
            <path d="M4 6l4 4 4-4" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" />
          </svg>
        </div>
      </header>

      {view.empty ? (
        <section class="db-card db-empty" data-testid="dashboard-empty">
          <h2 class="db-card-title">Aucune donnée sur ce cycle</h2>
          <p class="db-muted">Saisissez une dépense ou importez un relevé bancaire.</p>
        </section>
      ) : (
        <Figures view={view} />
      )}
    </div>
  );
}

function Big({ figure, size, testid }: { figure: Figure; size: "xl" | "l"; testid: string }) {
  return (
    <p class={`db-big db-big-${size}`} style={tone(figure.tone)} data-testid={testid}>
      {figure.text}
    </p>
  );
}

function Figures({ view }: { view: DashboardView }) {
  return (
    <>
      <div class="db-row3">
        <section class="db-card db-raised">
          <h2 class="db-card-label">Épargne nette · ce cycle</h2>
          {view.net && <Big figure={view.net} size="xl" testid="dashboard-net" />}
          {view.rate && (
            <p class="db-rate" style={tone(view.rate.tone)} data-testid="dashboard-rate">
              {view.rate.text}
            </p>
          )}
        </section>
        <section class="db-card">
          <h2 class="db-card-label">Entrées</h2>
          <Big figure={{ text: view.income ?? "", tone: "ink" }} size="l" testid="dashboard-income" />
          <p class="db-faint">Revenus du cycle</p>
        </section>
        <section class="db-card">
          <h2 class="db-card-label">Sorties</h2>
          <Big figure={{ text: view.spending ?? "", tone: "ink" }} size="l" testid="dashboard-spending" />
          <p class="db-faint">Besoin · Envie · Développement</p>
        </section>
      </div>

      <div class="db-row2">
        <section class="db-card" data-testid="dashboard-budget">
          <div class="db-card-head">
            <h2 class="db-card-title">Répartition</h2>
            <span class="db-faint">réel vs cible · % du revenu</span>
          </div>
          <ul class="db-budget">
            {(view.budget ?? []).map((row) => (
              <li key={row.panier} class="db-budget-row" data-testid={`dashboard-budget-${row.panier}`}>
                <div class="db-budget-line">
                  <span class="db-budget-name">
                    <span class="db-swatch" style={{ background: `var(--${row.colour})` }} aria-hidden="true" />
                    {row.panier}
                  </span>
                  <span class="db-budget-figures">
                    <span class="db-muted db-num">{row.amounts}</span>
                    <span class="db-badge" style={tone(row.gap.tone)} data-testid="gap">
                      {row.gap.text}
                    </span>
                  </span>
                </div>
                <div class="db-bar" role="presentation">
                  <div
                    class="db-bar-fill"
                    data-testid="fill"
                    style={{ width: `${row.fill}%`, background: `var(--${row.colour})` }}
                  />
                  <div class="db-bar-mark" style={{ left: `calc(${row.mark}% - ${row.mark >= 100 ? 1 : 0}px)` }} />
                </div>
              </li>
            ))}
          </ul>
        </section>
        <section class="db-card" data-testid="dashboard-cycle-card">
          <h2 class="db-card-title">{view.cycleTitle}</h2>
          <dl class="db-cycle-rows">
            {(view.cycleRows ?? []).map((row) => (
              <div key={row.label} class="db-cycle-row">
                <dt>{row.label}</dt>
                <dd class="db-num" style={tone(row.tone)}>
                  {row.value}
                </dd>
              </div>
            ))}
          </dl>
        </section>
      </div>

      {view.recent && view.recent.length > 0 && (
        <section class="db-card" data-testid="dashboard-recent">
          <h2 class="db-card-title">Transactions récentes</h2>
          <ul class="db-recent">
            {view.recent.map((t) => (
              <li key={t.id} class="db-recent-row">
                <span class="db-tile" aria-hidden="true">
                  <span class="db-swatch" style={{ background: `var(--${t.colour})` }} />
                </span>
                <span class="db-recent-text">
                  <span class="db-recent-desc">{t.description}</span>
                  <span class="db-faint">{t.detail}</span>
                </span>
                <span class="db-recent-amount db-num" style={tone(t.tone)}>
                  {t.amount}
                </span>
              </li>
            ))}
          </ul>
        </section>
      )}
    </>
  );
}
