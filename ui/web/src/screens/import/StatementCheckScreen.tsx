// The statement check tab ("import"): three steps, each rendered from the view the host's model
// builds. The page reads no file and computes nothing: it shows the view and sends intents.
import type { ComponentChildren } from "preact";
import { useEffect, useLayoutEffect, useState } from "preact/hooks";
import { type BridgeError, invoke } from "../../bridge";
import type { Commands } from "../../protocol";
import { mark, markAfterPaint } from "../../marks";
import { useView, type ViewState } from "../../view";
import { Select } from "../../widgets/Select";
import type {
  AmountDiffItem,
  ImportCheck,
  ImportItem,
  ImportMoney,
  ImportPick,
  ImportRange,
  ImportTable,
  ImportView,
  MissingAppItem,
  MissingBankItem,
} from "./protocol";
import "./import.css";

type ImportIntent = Extract<keyof Commands, `import.${string}`>;

/** Sends an intent; a refusal (French message) is shown by the caller. */
function useIntent(): [string, <C extends ImportIntent>(command: C, args: Commands[C]["args"]) => void] {
  const [failure, setFailure] = useState("");
  const send = <C extends ImportIntent>(command: C, args: Commands[C]["args"]) => {
    // Cleared only when shown: each render is one more layout of the screen at a resolution.
    if (failure) setFailure("");
    invoke(command, args).catch((error: BridgeError) => setFailure(error.message));
  };
  return [failure, send];
}

type Send = ReturnType<typeof useIntent>[1];

/** What an "import:painted" mark tells of the view it painted. */
function paintedDetail(view: ImportView) {
  const table = view.pick?.table;
  return {
    step: view.step,
    read: table ? (table.tiles.find((tile) => tile.label === "Lues")?.value ?? null) : null,
    columns: table ? `${table.mode}:${Object.values(table.columns).join(",")}` : null,
    item: view.check?.item?.id ?? null,
    count: view.check?.count ?? null,
  };
}

export function StatementCheckScreen() {
  const state = useView("import");
  const [failure, send] = useIntent();
  // "import:rendered" once each new view is in the page, "import:painted" just after the frame
  // that paints it (the benchmarks read them).
  useLayoutEffect(() => {
    if (state.kind !== "ready") return;
    const detail = paintedDetail(state.view);
    mark("import:rendered", detail);
    markAfterPaint("import:painted", detail);
  }, [state]);
  // The screen scrolls in a box of its own, sized by the frame and never by what it holds: a new
  // step, column or card is laid out and painted inside it, not across the sidebar as well.
  return <div class="import-scroll">{content(state, failure, send)}</div>;
}

function content(state: ViewState<"import">, failure: string, send: Send) {
  if (state.kind === "loading") return <div class="import" aria-busy="true" />;
  if (state.kind === "failed")
    return (
      <div class="import">
        <p class="import-error" role="alert">
          {state.message}
        </p>
      </div>
    );
  const { view } = state;
  return (
    <div class="import" data-step={view.step}>
      <header class="import-head">
        <h1>{view.title}</h1>
        <p class="import-muted">{view.subtitle}</p>
      </header>
      {view.pick ? <PickStep pick={view.pick} send={send} /> : null}
      {view.range ? <RangeStep range={view.range} send={send} /> : null}
      {view.check ? <CheckStep check={view.check} send={send} /> : null}
      {/* null, not "": an empty text node beside the steps is written again at each render, and
          each writing lays the whole window out and paints it again. */}
      {failure ? (
        <p class="import-error" role="alert">
          {failure}
        </p>
      ) : null}
    </div>
  );
}

// ---- Step 1

/** True once `on` has held for `ms` milliseconds. */
function useLasting(on: boolean, ms: number) {
  const [lasting, setLasting] = useState(false);
  useEffect(() => {
    setLasting(false);
    if (!on) return;
    const timer = setTimeout(() => setLasting(true), ms);
    return () => clearTimeout(timer);
  }, [on, ms]);
  return on && lasting;
}

function PickStep({ pick, send }: { pick: ImportPick; send: Send }) {
  // The spinner turns only for a read that lasts: its frames would take the processor from a
  // quick read of a large file.
  const slowRead = useLasting(pick.reading, 400);
  if (!pick.table) {
    return (
      <section class="import-step">
        <button
          type="button"
          class={"import-drop" + (pick.dropHover ? " is-hover" : "")}
          data-testid="import-choose"
          disabled={pick.busy}
          aria-busy={pick.reading}
          onClick={() => send("import.pick", {})}
        >
          {slowRead ? <span class="import-spinner" aria-hidden="true" /> : <UploadIcon />}
          <span class="import-drop-title">{pick.reading ? "Lecture du fichier…" : "Choisir le fichier CSV"}</span>
          <span class="import-muted">Revolut, Boursorama, N26… tout format CSV</span>
        </button>
        {pick.error ? (
          <p class="import-error" role="alert" data-testid="import-error">
            {pick.error}
          </p>
        ) : null}
      </section>
    );
  }
  return <ColumnsStep table={pick.table} send={send} />;
}

function ColumnsStep({ table, send }: { table: ImportTable; send: Send }) {
  const single = table.mode === "single";
  return (
    <section class="import-step">
      <div class="import-tiles">
        {table.tiles.map((tile) => (
          <div class="import-tile" key={tile.label}>
            <span class="import-tile-value" data-testid={`import-tile-${tile.label}`}>
              {tile.value}
            </span>
            <span class="import-tile-label">{tile.label}</span>
          </div>
        ))}
      </div>
      <div class="import-grid">
        <ColumnSelect label="Colonne Date" role="date" table={table} send={send} />
        <ColumnSelect label="Colonne Libellé" role="label" table={table} send={send} />
      </div>
      <div class="import-modes" role="group" aria-label="Montant">
        <ModeButton active={single} onClick={() => send("import.set_mode", { mode: "single" })}>
          Montant unique
        </ModeButton>
        <ModeButton active={!single} onClick={() => send("import.set_mode", { mode: "debitCredit" })}>
          Débit + Crédit
        </ModeButton>
      </div>
      {single ? (
        <ColumnSelect label="Colonne Montant" role="amount" table={table} send={send} />
      ) : (
        <div class="import-grid">
          <ColumnSelect label="Colonne Débit" role="debit" table={table} send={send} />
          <ColumnSelect label="Colonne Crédit" role="credit" table={table} send={send} />
        </div>
      )}
      <BottomBar>
        <button type="button" class="import-button" onClick={() => send("import.change", {})}>
          Changer
        </button>
        <button
          type="button"
          class="import-button is-accent"
          data-testid="import-next"
          disabled={!table.next.enabled}
          onClick={() => send("import.next", {})}
        >
          {table.next.text}
        </button>
      </BottomBar>
    </section>
  );
}

function ColumnSelect(props: { label: string; role: keyof ImportTable["columns"]; table: ImportTable; send: Send }) {
  const { label, role, table, send } = props;
  return (
    <Select
      class="import-field"
      label={label}
      testid={`import-col-${role}`}
      value={String(table.columns[role])}
      options={table.options.map((option) => ({ value: String(option.value), label: option.label }))}
      onChange={(value) => send("import.set_column", { role, index: Number(value) })}
    />
  );
}

function ModeButton(props: { active: boolean; onClick: () => void; children: ComponentChildren }) {
  return (
    <button
      type="button"
      class={"import-mode" + (props.active ? " is-active" : "")}
      aria-pressed={props.active}
      onClick={props.onClick}
    >
      {props.children}
    </button>
  );
}

function BottomBar({ children }: { children: ComponentChildren }) {
  return <div class="import-bar">{children}</div>;
}

// ---- Step 2

function RangeStep({ range, send }: { range: ImportRange; send: Send }) {
  const date = (label: string, end: "from" | "to", value: string) => (
    <label class="import-field" for={`import-${end}`}>
      <span class="import-field-label">{label}</span>
      <input
        id={`import-${end}`}
        data-testid={`import-${end}`}
        type="date"
        value={value}
        onChange={(event) => send("import.set_range", { [end]: (event.currentTarget as HTMLInputElement).value })}
      />
    </label>
  );
  return (
    <section class="import-step">
      <div class="import-card">
        <h2>Plage de dates couverte par le relevé</h2>
        <p class="import-muted">Ajustez si besoin. Seules les transactions dans cette plage seront comparées.</p>
        <div class="import-grid">
          {date("Du", "from", range.from)}
          {date("Au", "to", range.to)}
        </div>
        <p class="import-muted import-tip">
          💡 Pour un résultat précis, exportez le mois entier depuis votre app bancaire (du 1er au dernier jour du
          mois).
        </p>
      </div>
      <BottomBar>
        <button type="button" class="import-button" onClick={() => send("import.back", {})}>
          Retour
        </button>
        <button
          type="button"
          class="import-button is-accent"
          data-testid="import-start"
          disabled={!range.canStart}
          onClick={() => send("import.start", {})}
        >
          Lancer le contrôle
        </button>
      </BottomBar>
    </section>
  );
}

// ---- Step 3

function CheckStep({ check, send }: { check: ImportCheck; send: Send }) {
  if (!check.item) {
    return (
      <section class="import-step import-done" data-testid="import-done">
        <span class="import-done-mark" aria-hidden="true">
          <svg viewBox="0 0 24 24" width="30" height="30">
            <path d="M5 12.5l4.5 4.5L19 7.5" fill="none" stroke="currentColor" stroke-width="2.4"
              stroke-linecap="round" stroke-linejoin="round" />
          </svg>
        </span>
        <h2>Mois contrôlé ✓</h2>
        <p class="import-muted">Toutes les incohérences ont été traitées.</p>
        <button type="button" class="import-button is-accent" onClick={() => send("import.again", {})}>
          Importer un autre relevé
        </button>
      </section>
    );
  }
  return (
    <section class="import-step">
      <div class="import-counter">
        <span class="import-counter-value" data-testid="import-count">
          {check.count}
        </span>
        <span class="import-muted">{check.countText}</span>
      </div>
      <ItemCard item={check.item} send={send} />
    </section>
  );
}

function ItemCard({ item, send }: { item: ImportItem; send: Send }) {
  return (
    <article class="import-card import-item" data-type={item.type} data-testid="import-item" data-id={item.id}>
      <span class={`import-badge is-${item.type}`}>{item.badge}</span>
      {item.type === "missing-app" && <MissingApp item={item} send={send} />}
      {item.type === "missing-bank" && <MissingBank item={item} send={send} />}
      {item.type === "amount-diff" && <AmountDiff item={item} send={send} />}
      {item.type === "other" && (
        <div class="import-actions">
          <button type="button" class="import-button" onClick={() => send("import.resolve", { id: item.id, action: "ignore" })}>
            Ignorer
          </button>
        </div>
      )}
    </article>
  );
}

function Amount({ money }: { money: ImportMoney }) {
  return <span class={"import-amount" + (money.positive ? " is-positive" : "")}>{money.text}</span>;
}

function MissingApp({ item, send }: { item: MissingAppItem; send: Send }) {
  const resolve = (action: "create" | "ignore") => send("import.resolve", { id: item.id, action });
  return (
    <>
      <div class="import-line">
        <span class="import-line-text">{item.label}</span>
        <Amount money={item.amount} />
        <span class="import-muted import-date">{item.date}</span>
      </div>
      <div class="import-actions">
        <button type="button" class="import-button is-accent" onClick={() => resolve("create")}>
          Créer la transaction dans l'app
        </button>
        <button
          type="button"
          class="import-button"
          aria-expanded={item.linkOpen}
          onClick={() => send("import.toggle_link", { id: item.id })}
        >
          {item.linkText}
        </button>
        {item.linkOpen && item.links && (
          <div class="import-links" data-testid="import-links">
            {item.links.length === 0 && item.linkEmpty ? (
              <p class="import-muted">{item.linkEmpty}</p>
            ) : (
              item.links.map((link) => (
                <button
                  type="button"
                  key={link.id}
                  class="import-link"
                  onClick={() => send("import.link", { id: item.id, bankId: link.id })}
                >
                  <span class="import-line-text">{link.description}</span>
                  <Amount money={link.amount} />
                  <span class="import-muted import-date">{link.date}</span>
                </button>
              ))
            )}
          </div>
        )}
        <button type="button" class="import-button" onClick={() => resolve("ignore")}>
          Ignorer
        </button>
      </div>
    </>
  );
}

function MissingBank({ item, send }: { item: MissingBankItem; send: Send }) {
  const resolve = (action: "keep" | "delete" | "ignore") => send("import.resolve", { id: item.id, action });
  return (
    <>
      {item.entry ? (
        <div class="import-line">
          <span class="import-line-text">{item.entry.description}</span>
          <Amount money={item.entry.amount} />
          <span class="import-muted import-date">
            {item.entry.date} · {item.entry.panier}
          </span>
        </div>
      ) : (
        <p class="import-muted">{item.notFound}</p>
      )}
      <div class="import-actions">
        <button type="button" class="import-button is-accent" onClick={() => resolve("keep")}>
          Garder (elle est correcte)
        </button>
        <button type="button" class="import-button is-negative" onClick={() => resolve("delete")}>
          Supprimer la transaction
        </button>
        <button type="button" class="import-button" onClick={() => resolve("ignore")}>
          Ignorer
        </button>
      </div>
    </>
  );
}

function AmountDiff({ item, send }: { item: AmountDiffItem; send: Send }) {
  const resolve = (action: "bank" | "mine") => send("import.resolve", { id: item.id, action });
  return (
    <>
      <div class="import-compare">
        {[item.mine, item.bank].map((side) => (
          <div class="import-tile" key={side.label}>
            <span class="import-tile-label is-upper">{side.label}</span>
            <span class="import-tile-value import-amount">{side.amount}</span>
            <span class="import-muted">{side.text}</span>
          </div>
        ))}
      </div>
      <div class="import-actions">
        <button type="button" class="import-button is-accent" onClick={() => resolve("bank")}>
          Prendre le montant banque
        </button>
        <button type="button" class="import-button" onClick={() => resolve("mine")}>
          Garder le mien
        </button>
      </div>
    </>
  );
}

function UploadIcon() {
  return (
    <svg class="import-upload" viewBox="0 0 24 24" width="34" height="34" aria-hidden="true">
      <path d="M12 15.5V4.5M7.5 9 12 4.5 16.5 9" fill="none" stroke="currentColor" stroke-width="1.8"
        stroke-linecap="round" stroke-linejoin="round" />
      <path d="M4.5 14.5v3a2 2 0 0 0 2 2h11a2 2 0 0 0 2-2v-3" fill="none" stroke="currentColor" stroke-width="1.8"
        stroke-linecap="round" />
    </svg>
  );
}
