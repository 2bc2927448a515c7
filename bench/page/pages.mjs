// The ledger tabs' speed in the window with a 100 000-entry ledger, read from the page's own marks:
//  - the history tab chosen until its rows are painted ("historique:painted" with rows);
//  - a change of sort until the list is painted again;
//  - a search keystroke ("historique:search-input") until the list is painted again;
//  - the row elements the page holds (the list renders only the rows near the screen);
//  - an entry added through the form ("saisie:saved"), then the dashboard tab chosen until its
//    figures, holding the new entry, are painted;
//  - the dashboard tab (the newest cycle) chosen until painted ("dashboard:painted").
// Each time runs from just before the page's click (or, for a keystroke, from the page's input
// mark) to the mark; the page sets its "painted" marks in the animation frame that paints the
// change. Prints figures; asserts nothing.
//   node bench/page/pages.mjs <path to orvane> [repeats]   (under an X display: xvfb-run)
// ORVANE_PAGE_ENTRIES changes the number of entries (100 000).
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
// The window tests' WebDriver client (tests/e2e holds the npm packages).
import webdriver from "../../tests/e2e/node_modules/selenium-webdriver/index.js";
import { invoke, sleep, waitFor } from "../../tests/e2e/harness.mjs";
import { Figures, startWithLedger } from "../support/window.mjs";
import { ledgerText } from "../support/ledger.mjs";

const { By } = webdriver;
const binary = resolve(process.argv[2] ?? "build/host/orvane");
const repeats = Number(process.argv[3] ?? 5);
const ENTRIES = Number(process.env.ORVANE_PAGE_ENTRIES ?? 100_000);

// Dates over the 120 months up to this one, so that the dashboard’s own cycle is the newest.
function monthsUpToNow(i) {
  const now = new Date();
  const month = new Date(now.getFullYear(), now.getMonth() - (i % 120), 1);
  const day = Math.min((i % 26) + 1, now.getDate());
  return `${month.getFullYear()}-${String(month.getMonth() + 1).padStart(2, "0")}-${String(day).padStart(2, "0")}`;
}

// Runs `action` (a script body) in the page and answers the milliseconds from just before it to the
// first mark `name` after it for which `accept(mark)` (a script expression of `m`) holds.
async function timeToMark(driver, action, name, accept = "true", timeoutMs = 10_000) {
  return driver.executeAsyncScript(
    `const [name, timeoutMs, done] = arguments;
     const start = performance.now();
     const ok = (m) => m.startTime >= start && (${accept});
     const observer = new PerformanceObserver((list) => {
       const m = list.getEntriesByName(name).find(ok);
       if (m) { observer.disconnect(); done(m.startTime - start); }
     });
     observer.observe({ type: "mark" });
     setTimeout(() => { observer.disconnect(); done(null); }, timeoutMs);
     ${action}`,
    name,
    timeoutMs,
  );
}

const click = (selector) => `document.querySelector(${JSON.stringify(selector)}).click();`;
const tab = (id) => `.side-tab[data-tab="${id}"]`;
const rowCount = (driver) =>
  driver.executeScript(`return document.querySelectorAll('[data-testid="historique-row"]').length;`);

const figures = new Figures();
const note = (what, ms) => figures.note(what, ms);

const home = mkdtempSync(join(tmpdir(), "orvane-pages-"));
// The sync that writes the imported ledger into the vault ends before anything is measured.
const app = await startWithLedger(binary, home, ledgerText(ENTRIES, monthsUpToNow));
try {
  const { driver } = app;
  await sleep(1000);

  let maxRows = 0;
  for (let i = 0; i < repeats; i++) {
    // The history tab, from the dashboard.
    await timeToMark(driver, click(tab("dashboard")), "dashboard:painted");
    await sleep(300);
    note("history tab chosen → rows painted", await timeToMark(driver, click(tab("historique")), "historique:painted", "m.detail > 0"));
    maxRows = Math.max(maxRows, await rowCount(driver));
    await sleep(300);

    // Sort by amount, then back by date.
    for (const key of ["montant", "date"]) {
      note("sort switched → rows painted", await timeToMark(driver, click(`[data-testid="historique-sort-${key}"]`), "historique:painted"));
      maxRows = Math.max(maxRows, await rowCount(driver));
      await sleep(300);
    }

    // Search keystrokes: "4", then "2" (narrower), then the field emptied.
    for (const query of ["4", "42", ""]) {
      note(
        "search keystroke → rows painted",
        await timeToMark(
          driver,
          `const field = document.querySelector('[data-testid="historique-search"]');
           field.value = ${JSON.stringify(query)};
           field.dispatchEvent(new InputEvent("input", { bubbles: true }));`,
          "historique:painted",
        ),
      );
      maxRows = Math.max(maxRows, await rowCount(driver));
      await sleep(300);
    }

    // Scrolled half-way down the list: still only the rows near the screen.
    await driver.executeScript(`const main = document.querySelector("main");
      main.scrollTo(0, main.scrollHeight / 2);`);
    await sleep(500);
    maxRows = Math.max(maxRows, await rowCount(driver));

    // The dashboard of the newest cycle, from the history.
    note("dashboard tab chosen → painted", await timeToMark(driver, click(tab("dashboard")), "dashboard:painted"));
    await sleep(300);

    // An entry through the form, then the dashboard holding it.
    await driver.executeScript(click(tab("saisie")));
    await waitFor("the form", () => driver.findElements(By.css('[data-testid="saisie-form"]')).then((l) => l.length), 10_000);
    const before = await driver.executeScript(
      `return performance.getEntriesByName("dashboard:painted").at(-1)?.detail ?? "";`,
    );
    const amount = await driver.findElement(By.css('[data-testid="saisie-amount"]'));
    await amount.clear();
    await amount.sendKeys("12.5");
    const description = await driver.findElement(By.css('[data-testid="saisie-description"]'));
    await description.clear();
    await description.sendKeys(`Mesure ${i}`);
    await waitFor("a valid form", async () => (await driver.findElement(By.css('[data-testid="saisie-submit"]'))).isEnabled(), 5_000);
    await sleep(300);
    const saved = await timeToMark(driver, click('[data-testid="saisie-submit"]'), "saisie:saved");
    const shown = await timeToMark(
      driver,
      click(tab("dashboard")),
      "dashboard:painted",
      `m.detail !== ${JSON.stringify(before)}`,
    );
    note("form submitted → saved", saved);
    note("then dashboard tab chosen → new figures painted", shown);
    note("add through the form, both steps", saved === null || shown === null ? null : saved + shown);
    await sleep(300);
  }

  // A change of the store (an entry added through the bridge, with the dashboard shown) until its
  // `state` event and the dashboard's `view` event reach the page; the time includes the
  // command's own trip to the host, so it bounds the host-to-page part from above.
  await driver.executeScript(click(tab("dashboard")));
  await sleep(500);
  for (let i = 0; i < repeats; i++) {
    const reached = await driver.executeAsyncScript(
      `const [i, done] = arguments;
       const got = {};
       const start = performance.now();
       const stops = [];
       const finish = () => { if (got.state !== undefined && got.view !== undefined) { stops.forEach((s) => s()); done(got); } };
       const on = (event, key, accept) => {
         const id = window.orvane.listen(event, (e) => {
           if (got[key] === undefined && accept(e.payload)) { got[key] = performance.now() - start; finish(); }
         });
         stops.push(() => window.orvane.unlisten(event, id));
       };
       on("state", "state", () => true);
       on("view", "view", (p) => p.screen === "dashboard");
       const today = new Date().toISOString().slice(0, 10);
       window.orvane.invoke("store_add", { date: today, description: "Événement " + i, montant: -3, panier: "Envie",
         sousCategorie: "" });
       setTimeout(() => { stops.forEach((s) => s()); done(got); }, 10000);`,
      i,
    );
    note("store change → state event at the page", reached.state ?? null);
    note("store change → dashboard view event at the page", reached.view ?? null);
    await sleep(300);
  }

  const dom = await driver.executeScript(`return document.getElementsByTagName("*").length;`);
  console.log(`entries in the ledger: ${ENTRIES}; ${repeats} repeats; times in ms (median, max; "-" timed out)`);
  figures.print(50);
  console.log(`row elements at most: ${maxRows} (target fewer than 200); elements in the page at the end: ${dom}`);
} finally {
  await app.stop();
  rmSync(home, { recursive: true, force: true });
}
