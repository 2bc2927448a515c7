// The statement check tab's speed in the window, read from the page's own "import:painted" marks
// (set just after the frame that paints each new view of the tab):
//  - a 100 000-row statement (about 7 MB, debit / credit layout) picked until the step-1 tiles
//    are painted;
//  - a column or the amount mode changed on it until the tiles are painted again;
//  - "Lancer le contrôle" for 10 000 lines against 10 000 entries until the first finding's card
//    is painted;
//  - each resolution until the next card is painted (the card's main action and its last one in
//    turn: create / keep / take the bank amount, then ignore / keep mine).
// Each time runs from just before the page's click (or the drop-down's change event) to the mark.
// Each run starts the program on a new home and vault (findings left pending stay, so the check can
// only start once per vault). Prints figures; asserts nothing.
//   node bench/page/statement.mjs <path to orvane> [runs] [resolutions per run]   (under xvfb-run)
import { mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { invoke, sleep, waitFor } from "../../tests/e2e/harness.mjs";
import { Figures, startWithLedger } from "../support/window.mjs";

const binary = resolve(process.argv[2] ?? "build/host/orvane");
const runs = Number(process.argv[3] ?? 3);
const resolutions = Number(process.argv[4] ?? 12);
const BIG_ROWS = 100_000;
const CHECK_ROWS = 10_000;

// A repeatable stream of numbers (no seed in Math.random).
function numbers(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state ^ (state >>> 15), 0x2c1b3c6d) + 0x9e3779b9) >>> 0;
    return state;
  };
}

const LABELS = [
  "CARTE X4821 SUPERMARCHE DU CENTRE",
  "PRLV SEPA ENERGIE ET GAZ ABONNEMENT",
  "VIR SEPA RECU SALAIRE ENTREPRISE",
  "CARTE X4821 BOULANGERIE DE LA GARE",
  "PAIEMENT PAR CARTE PHARMACIE PRINCIPALE",
  "RETRAIT DAB AGENCE REPUBLIQUE",
  "CARTE X4821 LIBRAIRIE DES ECOLES",
  "PRLV SEPA OPERATEUR MOBILE FORFAIT",
];
const day = (d) => `2025-01-${String(d).padStart(2, "0")}`;
const frenchAmount = (cents) => `${Math.floor(cents / 100)},${String(cents % 100).padStart(2, "0")}`;

// `rows` statement lines of January 2025: date, label, amount in cents (negative for a debit).
function statementLines(rows, seed) {
  const next = numbers(seed);
  const lines = [];
  for (let i = 0; i < rows; i++) {
    const cents = (next() % 90000) + 1;
    lines.push({ day: (next() % 28) + 1, label: `${LABELS[next() % LABELS.length]} ${next() % 1000000}`, cents: next() % 5 === 0 ? cents : -cents });
  }
  return lines;
}

// The lines as a French bank exports them: ";", day/month/year, a debit and a credit column.
function statementCsv(lines) {
  const out = ["Date opération;Libellé;Débit;Crédit;Solde"];
  for (const l of lines) {
    const amount = frenchAmount(Math.abs(l.cents));
    out.push(`${String(l.day).padStart(2, "0")}/01/2025;${l.label};${l.cents < 0 ? amount : ""};${l.cents < 0 ? "" : amount};12 345,67`);
  }
  return out.join("\n") + "\n";
}

// One entry per line: half of them the line itself (same day and amount: matched silently), a
// quarter at the same day with 10 % more (an amount difference), the rest elsewhere in the month
// (missing on both sides).
function ledgerFor(lines) {
  const transactions = lines.map((l, i) => {
    const kind = i % 4;
    const cents = kind < 2 ? l.cents : kind === 2 ? Math.round(l.cents * 1.1) : l.cents + 7;
    const date = kind === 3 ? day(((l.day + 13) % 28) + 1) : day(l.day);
    return {
      id: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
      date,
      description: `Opération ${i}`,
      montant: cents / 100,
      panier: cents < 0 ? "Besoin" : "Revenus",
      sousCategorie: cents < 0 ? "Courses" : "Salaire",
      updatedAt: `${date}T12:00:00.000Z`,
    };
  });
  return JSON.stringify({ version: 1, transactions });
}

// Runs `action` (a script body) in the page and answers {ms, steps}: the milliseconds from just
// before it to the first "import:painted" mark after it for which `accept(m)` (a script expression
// of `m`) holds, and where that time went: until the tab's `view` event reached the page (the host's
// work and the bridge), until that view was rendered ("import:rendered"), until it was painted;
// with the size of that event's JSON and of the `state` events that came before it.
async function timeToPaint(driver, action, accept, timeoutMs = 20_000) {
  return driver.executeAsyncScript(
    `const [timeoutMs, done] = arguments;
     const start = performance.now();
     const ok = (m) => m.startTime >= start && (${accept});
     const events = [];
     const stops = ["view", "state"].map((name) => {
       const id = window.orvane.listen(name, ({ payload }) => {
         if (name === "view" && payload.screen !== "import") return;
         events.push({ name, at: performance.now(), size: JSON.stringify(payload).length, revision: payload.revision });
       });
       return () => window.orvane.unlisten(name, id);
     });
     let timer;
     const finish = (result) => { observer.disconnect(); stops.forEach((stop) => stop()); clearTimeout(timer); done(result); };
     const observer = new PerformanceObserver((list) => {
       const m = list.getEntriesByName("import:painted").find(ok);
       if (!m) return;
       const rendered = performance.getEntriesByName("import:rendered").filter((r) => r.startTime >= start && r.startTime <= m.startTime).at(-1);
       const view = events.filter((e) => e.name === "view" && e.at <= (rendered?.startTime ?? m.startTime)).at(-1);
       const state = events.filter((e) => e.name === "state" && e.at <= (view?.at ?? m.startTime));
       finish({
         ms: m.startTime - start,
         steps: view && rendered ? {
           host: view.at - start,
           render: rendered.startTime - view.at,
           paint: m.startTime - rendered.startTime,
           viewBytes: view.size,
           stateBytes: state.reduce((sum, e) => sum + e.size, 0),
         } : null,
       });
     });
     observer.observe({ type: "mark" });
     timer = setTimeout(() => finish(null), timeoutMs);
     ${action}`,
    timeoutMs,
  );
}

// Waits until the window paints at its own pace again: two animation frames in a row less than
// 40 ms apart. The first paint of a kind of element can take the renderer (software GL here) a
// long while after the page's mark; a person's next click comes later than a script's.
async function settle(driver) {
  await driver.executeAsyncScript(
    `const done = arguments[0];
     const deadline = performance.now() + 10_000;
     let last = performance.now();
     let calm = 0;
     const frame = (now) => {
       calm = now - last < 40 ? calm + 1 : 0;
       last = now;
       if (calm >= 2 || now > deadline) done(); else requestAnimationFrame(frame);
     };
     requestAnimationFrame(frame);`,
  );
}

const click = (selector) => `document.querySelector(${JSON.stringify(selector)}).click();`;
const select = (testid, value) =>
  `const el = document.querySelector('[data-testid="${testid}"]');
   el.value = ${JSON.stringify(String(value))};
   el.dispatchEvent(new Event("change", { bubbles: true }));`;
const lastPainted = (driver) =>
  driver.executeScript(`return performance.getEntriesByName("import:painted").at(-1)?.detail ?? null;`);

const figures = new Figures();
const note = (what, ms) => figures.note(what, ms);
// Notes a timed measure (see timeToPaint) under `what`, and where its time went under `short`;
// answers the milliseconds.
const STEP_NAMES = {
  host: "until its view event reached the page",
  render: "then until rendered",
  paint: "then until painted",
  viewBytes: "view event (bytes)",
  stateBytes: "state events before it (bytes)",
};
const noteTimed = (what, short, timed) => {
  note(what, timed?.ms ?? null);
  for (const [step, value] of Object.entries(timed?.steps ?? {}))
    (step.endsWith("Bytes") ? sizes : figures).note(`  ${short}: ${STEP_NAMES[step]}`, value);
  return timed?.ms ?? null;
};
const sizes = new Figures();

const files = mkdtempSync(join(tmpdir(), "orvane-statement-files-"));
const big = join(files, "releve-annee.csv");
writeFileSync(big, statementCsv(statementLines(BIG_ROWS, 1)));
const checkLines = statementLines(CHECK_ROWS, 2);
const check = join(files, "releve-janvier.csv");
writeFileSync(check, statementCsv(checkLines));
const ledger = ledgerFor(checkLines);
const loads = [];

try {
  for (let run = 0; run < runs; run++) {
    const home = mkdtempSync(join(tmpdir(), "orvane-statement-"));
    const app = await startWithLedger(binary, home, ledger);
    try {
      const { driver } = app;
      await timeToPaint(driver, click('.side-tab[data-tab="import"]'), "m.detail.step === 1");
      await settle(driver);
      loads.push(loadavg()[0]);

      // The big statement, its columns and its mode; then "Changer".
      await invoke(driver, "automation_pick_file", { path: big });
      noteTimed("100k rows: pick → tiles painted", "pick", await timeToPaint(driver, click('[data-testid="import-choose"]'), "m.detail.read > 0", 60_000));
      await settle(driver);
      for (const [role, value] of [["label", 4], ["label", 1], ["date", 4], ["date", 0]]) {
        noteTimed("100k rows: column changed → painted", "column", await timeToPaint(driver, select(`import-col-${role}`, value), "m.detail.columns !== null"));
        await settle(driver);
      }
      for (const mode of ["Montant unique", "Débit + Crédit"]) {
        const action = `[...document.querySelectorAll(".import-mode")].find((b) => b.textContent.trim() === ${JSON.stringify(mode)}).click();`;
        noteTimed("100k rows: mode changed → painted", "mode", await timeToPaint(driver, action, "m.detail.columns !== null"));
        await settle(driver);
      }
      const changer = `[...document.querySelectorAll(".import-bar .import-button")].find((b) => b.textContent.trim() === "Changer").click();`;
      await timeToPaint(driver, changer, "m.detail.read === null");
      await settle(driver);

      // The month's statement against the ledger: the check, then resolutions one by one.
      await invoke(driver, "automation_pick_file", { path: check });
      await timeToPaint(driver, click('[data-testid="import-choose"]'), "m.detail.read > 0", 30_000);
      await timeToPaint(driver, click('[data-testid="import-next"]'), "m.detail.step === 2");
      await settle(driver);
      noteTimed("10k × 10k: start → first card painted", "start", await timeToPaint(driver, click('[data-testid="import-start"]'), "m.detail.item !== null", 60_000));
      // The vault write that follows the check ends before the resolutions are measured.
      await sleep(1000);
      await waitFor("the end of the sync", async () => !(await invoke(driver, "store_state", {})).result?.syncing, 60_000);
      await settle(driver);
      const first = await lastPainted(driver);
      if (run === 0) console.log(`findings after the check: ${first?.count}`);
      for (let i = 0; i < resolutions; i++) {
        const { item } = await lastPainted(driver);
        const which = i % 2 === 0 ? "firstElementChild" : "lastElementChild";
        const action = `document.querySelector('[data-testid="import-item"] .import-actions').${which}.click();`;
        const ms = noteTimed(
          `resolution → next card painted (${i % 2 === 0 ? "main action" : "last button"})`,
          "resolution",
          await timeToPaint(driver, action, `m.detail.item !== ${JSON.stringify(item)}`),
        );
        note("resolution → next card painted (all)", ms);
        // A person reads the next card for a while: the vault write that follows a change
        // (250 ms later) ends first.
        await sleep(400);
        await waitFor("the end of the sync", async () => !(await invoke(driver, "store_state", {})).result?.syncing, 60_000);
        await settle(driver);
      }
    } finally {
      await app.stop();
      rmSync(home, { recursive: true, force: true });
    }
  }

  console.log(
    `statement files: ${BIG_ROWS} rows (${(statSync(big).size / 1e6).toFixed(1)} MB), ${CHECK_ROWS} lines against ${CHECK_ROWS} entries; ` +
      `${runs} runs; load average (1 min) at each run's start: ${loads.map((l) => l.toFixed(2)).join(" ")}`,
  );
  console.log(`times in ms (median, max; "-" timed out)`);
  figures.print(52);
  console.log("sizes in bytes (median, max)");
  sizes.print(52);
} finally {
  rmSync(files, { recursive: true, force: true });
}
