// The expense entry form: renders the "saisie" view and sends each edit as an intent. The inputs
// keep what is being typed; they take the view's texts only when the model sets them itself (a
// new `fill`: opening, save, cancel, a category's sub-category).
import { useEffect, useId, useRef } from "preact/hooks";
import { invoke } from "../../bridge";
import { useView } from "../../view";
import type { SaisieField, SaisieView } from "./protocol";
import "./saisie.css";

const send = (field: SaisieField, value: string) => void invoke("saisie.set_field", { field, value }).catch(() => {});

export function EntryForm() {
  const state = useView("saisie");
  if (state.kind === "loading") return <div class="sa-screen" aria-busy="true" />;
  if (state.kind === "failed")
    return (
      <div class="sa-screen">
        <p class="sa-failed" role="alert">
          {state.message}
        </p>
      </div>
    );
  return <Form view={state.view} />;
}

function Form({ view }: { view: SaisieView }) {
  const ids = useId();
  const amount = useRef<HTMLInputElement>(null);
  const description = useRef<HTMLInputElement>(null);
  const subCategory = useRef<HTMLInputElement>(null);
  const date = useRef<HTMLInputElement>(null);
  const lastFill = useRef(-1);

  // The model set the fields: show its texts.
  useEffect(() => {
    const first = lastFill.current < 0;
    lastFill.current = view.fill;
    if (amount.current) amount.current.value = view.amount;
    if (description.current) description.current.value = view.description;
    if (subCategory.current) subCategory.current.value = view.subCategory;
    if (date.current) date.current.value = view.date;
    if (first) amount.current?.focus();
  }, [view.fill]);

  // The amount field's own warning, shown by the field.
  useEffect(() => {
    const field = amount.current;
    if (!field) return;
    field.setCustomValidity(view.amountWarning);
    if (view.amountWarning) field.reportValidity();
  }, [view.amountWarning]);

  useEffect(() => {
    if (view.justSaved) {
      performance.mark("saisie:saved");
      amount.current?.focus();
    }
  }, [view.justSaved]);

  const submit = (event: Event) => {
    event.preventDefault();
    if (!view.valid) return;
    void invoke("saisie.submit", {}).catch(() => {});
  };

  return (
    <div class="sa-screen">
      <header class="sa-head">
        <h1 class="sa-title">Nouvelle dépense</h1>
        <p class="sa-subtitle">Saisie en quelques secondes. Le cycle se met à jour tout seul.</p>
      </header>
      <form class="sa-card" noValidate onSubmit={submit} data-testid="saisie-form">
        <div class="sa-amount-block">
          <label class="sa-label" for={`${ids}-amount`}>
            Montant
          </label>
          <div class="sa-amount-row">
            <button
              type="button"
              class={view.incoming ? "sa-direction sa-direction-in" : "sa-direction sa-direction-out"}
              aria-label="Inverser le sens (entrée / sortie)"
              title="Inverser le sens (entrée / sortie)"
              data-testid="saisie-direction"
              onClick={() => void invoke("saisie.toggle_direction", {}).catch(() => {})}
            >
              {view.directionGlyph}
            </button>
            <input
              ref={amount}
              id={`${ids}-amount`}
              class="sa-amount"
              type="number"
              inputMode="decimal"
              step="0.01"
              min="0"
              placeholder="0,00"
              autoComplete="off"
              data-testid="saisie-amount"
              aria-invalid={view.amountWarning ? true : undefined}
              aria-describedby={view.amountWarning ? `${ids}-warning` : undefined}
              onInput={(e) => send("amount", e.currentTarget.validity.badInput ? "" : e.currentTarget.value)}
            />
            <span class="sa-euro" aria-hidden="true">
              €
            </span>
          </div>
          <p class="sa-direction-text" data-testid="saisie-direction-text">
            {view.directionText}
          </p>
          {view.amountWarning && (
            <p class="sa-warning" id={`${ids}-warning`} role="alert">
              {view.amountWarning}
            </p>
          )}
        </div>

        <fieldset class="sa-field sa-categories-field">
          <legend class="sa-label">Catégorie</legend>
          <div class="sa-categories">
            {view.categories.map((c) => (
              <button
                type="button"
                key={c.name}
                class={c.selected ? "sa-category sa-category-on" : "sa-category"}
                aria-pressed={c.selected}
                data-testid={`saisie-category-${c.name}`}
                onClick={() => void invoke("saisie.choose_category", { category: c.name }).catch(() => {})}
              >
                <span class="sa-swatch" style={{ background: `var(--${c.colour})` }} aria-hidden="true" />
                {c.name}
              </button>
            ))}
          </div>
        </fieldset>

        <div class="sa-field">
          <label class="sa-label" for={`${ids}-description`}>
            Description
          </label>
          <input
            ref={description}
            id={`${ids}-description`}
            class="sa-input"
            type="text"
            placeholder="Ex. McDonald's, Loyer, Carburant…"
            autoComplete="off"
            data-testid="saisie-description"
            onInput={(e) => send("description", e.currentTarget.value)}
          />
        </div>

        <div class="sa-field">
          <label class="sa-label" for={`${ids}-sub`}>
            Sous-catégorie
          </label>
          <input
            ref={subCategory}
            id={`${ids}-sub`}
            class="sa-input"
            type="text"
            list={`${ids}-suggestions`}
            placeholder="Choisir ou saisir…"
            autoComplete="off"
            data-testid="saisie-subcategory"
            onInput={(e) => send("subCategory", e.currentTarget.value)}
          />
          <datalist id={`${ids}-suggestions`}>
            {view.suggestions.map((s) => (
              <option key={s} value={s} />
            ))}
          </datalist>
        </div>

        <div class="sa-pair">
          <div class="sa-field">
            <label class="sa-label" for={`${ids}-date`}>
              Date
            </label>
            <input
              ref={date}
              id={`${ids}-date`}
              class="sa-input sa-date"
              type="date"
              data-testid="saisie-date"
              onInput={(e) => send("date", e.currentTarget.value)}
              onChange={(e) => send("date", e.currentTarget.value)}
            />
          </div>
          <div class="sa-field">
            <span class="sa-label" id={`${ids}-cycle`}>
              Cycle
            </span>
            <output class="sa-cycle" aria-labelledby={`${ids}-cycle`} data-testid="saisie-cycle">
              {view.cycle || "—"}
            </output>
          </div>
        </div>

        <div class="sa-actions">
          <button
            type="button"
            class="sa-cancel"
            data-testid="saisie-cancel"
            onClick={() => void invoke("saisie.cancel", {}).catch(() => {})}
          >
            Annuler
          </button>
          <button
            type="submit"
            class={view.justSaved ? "sa-submit sa-submit-saved" : "sa-submit"}
            disabled={!view.valid}
            data-testid="saisie-submit"
          >
            {view.submitLabel}
          </button>
        </div>
      </form>
    </div>
  );
}
