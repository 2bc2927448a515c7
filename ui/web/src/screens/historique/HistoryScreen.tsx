// The history: renders the "historique" view. The list may hold 100 000 entries, so the page asks
// the model for the rows around what is on screen ("historique.show_rows") and draws only those,
// placed at their row's height in a box as tall as the whole list.
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { invoke } from "../../bridge";
import { markAfterPaint } from "../../marks";
import { useView } from "../../view";
import type { HistoriqueView, HistoryRow } from "./protocol";
import "./historique.css";

/** Height of one row, in CSS pixels (fixed, so a row's place follows from its number). */
export const ROW_HEIGHT = 60;
/** Rows drawn above and below what is on screen. */
const OVERSCAN = 20;

const quiet = (p: Promise<unknown>) => void p.catch(() => {});

export function HistoryScreen() {
  const state = useView("historique");
  if (state.kind === "loading") return <div class="hi-screen" aria-busy="true" />;
  if (state.kind === "failed")
    return (
      <div class="hi-screen">
        <p class="hi-failed" role="alert">
          {state.message}
        </p>
      </div>
    );
  return <History view={state.view} />;
}

function History({ view }: { view: HistoriqueView }) {
  const [exporting, setExporting] = useState<"" | "csv" | "json">("");
  const exportFile = (kind: "csv" | "json") => {
    setExporting(kind);
    invoke(kind === "csv" ? "historique.export_csv" : "historique.export_json", {})
      .catch(() => {})
      .finally(() => setExporting(""));
  };
  return (
    <div class="hi-screen" data-testid="historique">
      <header class="hi-head">
        <h1 class="hi-title">Historique</h1>
        <div class="hi-tools">
          <button
            type="button"
            class="hi-small"
            disabled={!view.exportsEnabled || exporting !== ""}
            data-testid="historique-export-json"
            onClick={() => exportFile("json")}
          >
            Export JSON
          </button>
          <button
            type="button"
            class="hi-small"
            disabled={view.importing}
            data-testid="historique-import"
            onClick={() => quiet(invoke("historique.import", {}))}
          >
            Importer
          </button>
          <button
            type="button"
            class="hi-small"
            disabled={!view.exportsEnabled || exporting !== ""}
            data-testid="historique-export-csv"
            onClick={() => exportFile("csv")}
          >
            CSV
          </button>
        </div>
      </header>

      {view.notice && (
        <p
          class={view.noticeFailed ? "hi-notice hi-notice-failed" : "hi-notice"}
          role={view.noticeFailed ? "alert" : "status"}
          data-testid="historique-notice"
        >
          {view.notice}
        </p>
      )}

      {view.empty ? (
        <section class="hi-card hi-empty" data-testid="historique-empty">
          Rien à afficher pour l’instant.
        </section>
      ) : (
        <>
          <div class="hi-bar">
            <SearchField query={view.query} counter={view.counter} />
            <div class="hi-sort" role="group" aria-label="Trier">
              <span class="hi-sort-word">Trier</span>
              {view.sort.map((b) => (
                <button
                  type="button"
                  key={b.key}
                  class={b.active ? "hi-toggle hi-toggle-on" : "hi-toggle"}
                  aria-pressed={b.active}
                  data-testid={`historique-sort-${b.key}`}
                  onClick={() => quiet(invoke("historique.sort", { key: b.key }))}
                >
                  {b.label}
                </button>
              ))}
            </div>
          </div>
          {view.noMatch ? (
            <section class="hi-card hi-empty" data-testid="historique-no-match">
              {view.noMatch}
            </section>
          ) : (
            <Rows view={view} />
          )}
        </>
      )}

      {view.confirmImport && <ConfirmImport />}
    </div>
  );
}

function SearchField({ query, counter }: { query: string; counter: string }) {
  const field = useRef<HTMLInputElement>(null);
  // The field keeps what is typed; it takes the view's text only when the screen starts afresh.
  useEffect(() => {
    if (field.current && field.current.value !== query && query === "") field.current.value = "";
  }, [query]);
  return (
    <div class="hi-search">
      <svg class="hi-search-icon" viewBox="0 0 16 16" width="15" height="15" aria-hidden="true">
        <circle cx="7" cy="7" r="4.6" fill="none" stroke="currentColor" stroke-width="1.6" />
        <path d="M10.4 10.4 14 14" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" />
      </svg>
      <input
        ref={field}
        type="search"
        class="hi-search-input"
        placeholder="Rechercher (description, catégorie, date, montant)…"
        aria-label="Rechercher dans l’historique"
        data-testid="historique-search"
        onInput={(e) => {
          performance.mark("historique:search-input");
          quiet(invoke("historique.search", { query: e.currentTarget.value }));
        }}
      />
      {counter && (
        <span class="hi-counter" data-testid="historique-counter">
          {counter}
        </span>
      )}
    </div>
  );
}

function Rows({ view }: { view: HistoriqueView }) {
  const list = useRef<HTMLDivElement>(null);
  // The window of rows last asked for; at first, the one the view came with.
  const asked = useRef({ offset: view.offset, count: view.rows.length });
  const totalRef = useRef(view.total);
  totalRef.current = view.total;

  // Asks for the rows around the part of the list that is on screen.
  useEffect(() => {
    const follow = () => {
      const box = list.current;
      if (!box) return;
      const top = box.getBoundingClientRect().top;
      const firstOnScreen = Math.max(0, Math.floor(-top / ROW_HEIGHT));
      const onScreen = Math.ceil(window.innerHeight / ROW_HEIGHT) + 1;
      const offset = Math.max(0, firstOnScreen - OVERSCAN);
      const count = onScreen + 2 * OVERSCAN;
      const last = asked.current;
      const total = totalRef.current;
      // Asks again only when the rows held no longer cover the screen with some margin each side.
      const roomAbove = last.offset === 0 || firstOnScreen - last.offset >= OVERSCAN / 2;
      const roomBelow =
        last.offset + last.count >= total || last.offset + last.count - (firstOnScreen + onScreen) >= OVERSCAN / 2;
      if (roomAbove && roomBelow && last.count <= count + OVERSCAN) return;
      asked.current = { offset, count };
      quiet(invoke("historique.show_rows", { offset, count }));
    };
    follow();
    document.addEventListener("scroll", follow, { capture: true, passive: true });
    window.addEventListener("resize", follow);
    return () => {
      document.removeEventListener("scroll", follow, { capture: true });
      window.removeEventListener("resize", follow);
    };
  }, [view.total]);

  useLayoutEffect(() => markAfterPaint("historique:painted", view.rows.length), [view]);

  return (
    <div
      ref={list}
      class="hi-list"
      role="list"
      aria-rowcount={view.total}
      data-testid="historique-list"
      style={{ height: `${view.total * ROW_HEIGHT}px` }}
    >
      {view.rows.map((row, i) => (
        // Keyed by place: a new order or search fills the same row elements with other entries.
        <Row key={view.offset + i} row={row} top={(view.offset + i) * ROW_HEIGHT} />
      ))}
    </div>
  );
}

function Row({ row, top }: { row: HistoryRow; top: number }) {
  return (
    <div class="hi-row" role="listitem" style={{ top: `${top}px` }} data-testid="historique-row" data-id={row.id}>
      <span class="hi-date">{row.date}</span>
      <span class="hi-swatch" style={{ background: `var(--${row.colour})` }} aria-hidden="true" />
      <span class="hi-text">
        <span class="hi-desc">{row.description}</span>
        <span class="hi-sub">{row.subCategory}</span>
      </span>
      <span class="hi-amount" style={{ color: `var(--${row.tone})` }}>
        {row.amount}
      </span>
      <button
        type="button"
        class={row.armed ? "hi-delete hi-delete-armed" : "hi-delete"}
        aria-label="Supprimer"
        title="Supprimer"
        data-testid="historique-delete"
        onClick={(e) => {
          e.currentTarget.focus();
          quiet(invoke("historique.delete", { id: row.id }));
        }}
        onBlur={() => row.armed && quiet(invoke("historique.disarm", { id: row.id }))}
      >
        {row.deleteLabel}
      </button>
    </div>
  );
}

function ConfirmImport() {
  const yes = useRef<HTMLButtonElement>(null);
  useEffect(() => yes.current?.focus(), []);
  const cancel = () => quiet(invoke("historique.import_cancel", {}));
  return (
    <div class="hi-backdrop" onKeyDown={(e) => e.key === "Escape" && cancel()}>
      <div
        class="hi-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="hi-dialog-text"
        data-testid="historique-confirm"
      >
        <p id="hi-dialog-text" class="hi-dialog-text">
          Remplacer TOUTES les données actuelles par ce fichier JSON ?
        </p>
        <div class="hi-dialog-actions">
          <button type="button" class="hi-small" data-testid="historique-confirm-no" onClick={cancel}>
            Annuler
          </button>
          <button
            ref={yes}
            type="button"
            class="hi-small hi-danger"
            data-testid="historique-confirm-yes"
            onClick={() => quiet(invoke("historique.import_confirm", {}))}
          >
            Remplacer
          </button>
        </div>
      </div>
    </div>
  );
}
