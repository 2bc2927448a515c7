// Window tests of the statement check tab on a real local vault: a Windows-1252 statement in a
// debit / credit layout read through the screen, a column changed and restored, the range step
// and back, a narrowed range, the check, one resolution of each kind with the vault's files
// following, findings left pending across a restart, the same statement dropped on the window
// and checked again, and an empty file. Every step and every finding's card is saved as a screenshot (screens.mjs).
//   node import.test.mjs <path to orvane> <path to x_drag_file>
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { invoke, startApp, waitFor } from "./harness.mjs";
import { findByText, screensFolder, shootAll, textOf, waitForScreen } from "./screens.mjs";

const { By } = webdriver;
const binary = resolve(process.argv[2] ?? process.env.ORVANE_BINARY ?? "");
const dragFile = resolve(process.argv[3] ?? "");
const execFileAsync = promisify(execFile);

// The statement as a French bank exports it: Windows-1252, ";", day/month/year, debit and credit.
const STATEMENT = [
  "Date;Libellé;Débit;Crédit",
  "05/01/2025;Loyer;800,00;",
  "10/01/2025;Café;3,00;",
  "15/01/2025;Salaire;;2000,00",
  "18/01/2025;Cadeau;25,00;",
  "25/01/2025;Pharma gare;18,00;",
  "28/01/2025;Cinéma;12,00;",
].join("\r\n");

const ENTRIES = [
  ["2025-01-05", "Loyer", -800],
  ["2025-01-10", "Café", -2.8],
  ["2025-01-12", "Salle", -30],
  ["2025-01-13", "Kiosque", -7],
  ["2025-01-14", "Bus", -4],
  ["2025-01-16", "Pharmacie", -15],
  ["2025-01-20", "Boulangerie", -5],
];

const readJson = (path) => (existsSync(path) ? JSON.parse(readFileSync(path, "utf8")) : null);

async function clickText(driver, css, text) {
  const element = await findByText(driver, css, text);
  await element.click();
}

// Sets a drop-down or a date field as the user does: a new value, then its change event.
async function setField(driver, testid, value) {
  await driver.executeScript(
    `const el = document.querySelector('[data-testid="' + arguments[0] + '"]');
     el.value = arguments[1];
     el.dispatchEvent(new Event("change", { bubbles: true }));`,
    testid,
    value,
  );
}

const tile = async (driver, label) => textOf(driver, await driver.findElement(By.css(`[data-testid="import-tile-${label}"]`)));
const currentItem = async (driver) => {
  const card = await waitFor("a finding's card", async () => (await driver.findElements(By.css("[data-testid=import-item]")))[0], 10_000);
  return { type: await card.getAttribute("data-type"), id: await card.getAttribute("data-id"), text: await textOf(driver, card) };
};
// Waits until the card shows another finding than `id`.
const nextItem = (driver, id) =>
  waitFor("the next finding", async () => {
    const cards = await driver.findElements(By.css("[data-testid=import-item]"));
    if (cards.length === 0) return (await driver.findElements(By.css("[data-testid=import-done]"))).length > 0 && "done";
    return (await cards[0].getAttribute("data-id")) !== id && "next";
  }, 10_000);

describe("the statement check tab", { timeout: 290_000 }, () => {
  let home;
  let vault;
  let app;
  let shots;
  let statement;

  const cycleFile = () => readJson(join(vault, "cycles", "2025-01.json")) ?? [];
  const entry = (description) => cycleFile().find((t) => t.description === description);
  const findings = () => readJson(join(vault, "reconcile.json")) ?? [];

  async function openTab(driver) {
    await (await driver.findElement(By.css(`[data-tab="import"]`))).click();
    await waitForScreen(driver, "import");
  }

  // Drags `path` from another program onto the middle of the window and lets go; rejects when the
  // drop is not taken.
  async function dropFile(driver, path) {
    const { x, y, width, height } = await driver.manage().window().getRect();
    await execFileAsync(dragFile, [path, String(Math.round(x + width / 2)), String(Math.round(y + height / 2))], {
      timeout: 30_000,
    });
  }

  async function pick(driver, path) {
    assert.deepEqual(await invoke(driver, "automation_pick_file", { path }), { result: null });
    await (await driver.findElement(By.css("[data-testid=import-choose]"))).click();
  }

  before(() => {
    assert.ok(process.env.DISPLAY, "no X display: run under xvfb-run (scripts/test.sh does)");
    home = mkdtempSync(join(tmpdir(), "orvane-e2e-import-"));
    vault = join(home, "Comptes");
    mkdirSync(vault);
    statement = join(home, "releve-janvier.csv");
    writeFileSync(statement, Buffer.from(STATEMENT, "latin1"));
    writeFileSync(join(home, "vide.csv"), "");
    shots = screensFolder(binary);
  });

  after(async () => {
    if (app) await app.stop();
    if (process.exitCode && app) console.error(app.log);
    if (home) rmSync(home, { recursive: true, force: true });
  });

  test("a vault with the month's entries", async () => {
    app = await startApp(binary, home);
    const { driver } = app;
    await waitForScreen(driver, "chooser");
    assert.deepEqual(await invoke(driver, "automation_pick_folder", { path: vault }), { result: null });
    assert.deepEqual(await invoke(driver, "vault_open_local", {}), { result: null });
    for (const [date, description, montant] of ENTRIES) {
      const added = await invoke(driver, "store_add", { date, description, montant, panier: "Besoin", sousCategorie: "Courses" });
      assert.ok(added.result, JSON.stringify(added));
    }
    await waitFor("the entries in the vault", () => cycleFile().length === ENTRIES.length, 10_000);
    // A file dropped where nothing takes one is refused: the window keeps its page.
    await waitForScreen(driver, "dashboard");
    await assert.rejects(dropFile(driver, statement), "the drop was refused");
    await waitForScreen(driver, "dashboard");
    assert.equal(await driver.executeScript("return location.protocol !== 'file:' && !!window.orvane;"), true);
    await openTab(driver);
  });

  test("an empty file is refused, the statement's columns are read and can be changed", async () => {
    const { driver } = app;
    assert.equal(await textOf(driver, await driver.findElement(By.css(".import h1"))), "Contrôle du relevé");
    await shootAll(driver, shots, "import", "step1-empty");

    await pick(driver, join(home, "vide.csv"));
    const error = await findByText(driver, "[data-testid=import-error]", "Fichier vide");
    assert.equal(await textOf(driver, error), "Fichier vide ou format non reconnu.");
    await shootAll(driver, shots, "import", "step1-error");

    await pick(driver, statement);
    await waitFor("the tiles", async () => (await driver.findElements(By.css("[data-testid=import-tile-Lues]"))).length > 0, 10_000);
    assert.equal(await tile(driver, "Colonnes"), "4");
    assert.equal(await tile(driver, "Lues"), "6");
    assert.equal(await tile(driver, "Ignorées"), "0");
    // The Windows-1252 headers read with their accents, and the debit / credit layout detected.
    const labels = await driver.executeScript(
      `return [...document.querySelectorAll('[data-testid="import-col-debit"] option')].map((o) => o.textContent);`,
    );
    assert.deepEqual(labels, ["— non sélectionné —", "Date", "Libellé", "Débit", "Crédit"]);
    const next = () => driver.findElement(By.css("[data-testid=import-next]"));
    assert.equal(await textOf(driver, await next()), "Suivant · 6 opérations");
    await shootAll(driver, shots, "import", "step1-columns");

    await setField(driver, "import-col-credit", "-1");
    await waitFor("no line without a credit column", async () => (await tile(driver, "Lues")) === "0", 10_000);
    assert.equal(await textOf(driver, await next()), "Suivant · 0 opérations");
    assert.equal(await (await next()).isEnabled(), false);
    await clickText(driver, "button", "Montant unique");
    await waitFor("the amount drop-down", async () => (await driver.findElements(By.css("[data-testid=import-col-amount]"))).length > 0, 10_000);
    await shootAll(driver, shots, "import", "step1-single");
    await clickText(driver, "button", "Débit + Crédit");
    await setField(driver, "import-col-credit", "3");
    await waitFor("the lines back", async () => (await tile(driver, "Lues")) === "6", 10_000);
  });

  test("the range step, back, and a narrowed range leave the last line out of the check", async () => {
    const { driver } = app;
    await (await driver.findElement(By.css("[data-testid=import-next]"))).click();
    const from = await waitFor("the range", async () => (await driver.findElements(By.css("[data-testid=import-from]")))[0], 10_000);
    assert.equal(await from.getAttribute("value"), "2025-01-05");
    assert.equal(await (await driver.findElement(By.css("[data-testid=import-to]"))).getAttribute("value"), "2025-01-28");
    await shootAll(driver, shots, "import", "step2-range");
    await clickText(driver, "button", "Retour");
    await waitFor("the columns again", async () => (await tile(driver, "Lues")) === "6", 10_000);
    await (await driver.findElement(By.css("[data-testid=import-next]"))).click();
    await waitFor("the range again", async () => (await driver.findElements(By.css("[data-testid=import-to]"))).length > 0, 10_000);

    const start = () => driver.findElement(By.css("[data-testid=import-start]"));
    await setField(driver, "import-from", "2025-01-29");
    await waitFor("start disabled for a reversed range", async () => !(await (await start()).isEnabled()), 10_000);
    await setField(driver, "import-from", "2025-01-01");
    await setField(driver, "import-to", "2025-01-27");
    await waitFor("start enabled", async () => (await start()).isEnabled(), 10_000);
    await (await start()).click();
    const count = await waitFor("the counter", async () => (await driver.findElements(By.css("[data-testid=import-count]")))[0], 10_000);
    // Café differs in amount; Salaire, Cadeau and Pharma gare are not in the ledger; five entries
    // are not on the statement; Loyer agrees; Cinéma (28th) is outside the range.
    assert.equal(await textOf(driver, count), "9");
    await waitFor("the findings in the vault", () => findings().length === 9, 10_000);
    assert.ok(!findings().some((f) => f.statement?.libelle === "Cinéma"));
  });

  test("one resolution of each kind changes the vault's files", async () => {
    const { driver } = app;
    let item = await currentItem(driver);
    assert.equal(item.type, "amount-diff");
    assert.ok(item.text.includes("🟡 Montant différent"), item.text);
    await shootAll(driver, shots, "import", "card-amount-diff");
    await clickText(driver, "button", "Prendre le montant banque");
    await nextItem(driver, item.id);
    await waitFor("the bank's amount in the vault", () => entry("Café")?.montant === -3, 10_000);
    assert.equal(entry("Café").reconciled, true);

    item = await currentItem(driver);
    assert.equal(item.type, "missing-app");
    assert.ok(item.text.includes("Salaire"), item.text);
    await shootAll(driver, shots, "import", "card-missing-app");
    await clickText(driver, "button", "Créer la transaction dans l'app");
    await nextItem(driver, item.id);
    await waitFor("the created entry in the vault", () => entry("Salaire")?.montant === 2000, 10_000);
    assert.equal(entry("Salaire").reconciled, true);

    item = await currentItem(driver);
    assert.ok(item.text.includes("Cadeau"), item.text);
    await clickText(driver, "button", "Ignorer");
    await nextItem(driver, item.id);
    assert.equal(entry("Cadeau"), undefined);

    item = await currentItem(driver);
    assert.ok(item.text.includes("Pharma gare"), item.text);
    await clickText(driver, "button", "C'est la même que…");
    const links = await waitFor("the link panel", async () => (await driver.findElements(By.css("[data-testid=import-links]")))[0], 10_000);
    assert.ok((await textOf(driver, links)).includes("Pharmacie"));
    await shootAll(driver, shots, "import", "card-missing-app-link");
    await clickText(driver, "[data-testid=import-links] button", "Pharmacie");
    await nextItem(driver, item.id);
    // Three resolved before, two linked, one difference added: 9 - 3 - 2 + 1 = 5 pending.
    assert.equal(await textOf(driver, await driver.findElement(By.css("[data-testid=import-count]"))), "5");

    item = await currentItem(driver);
    assert.equal(item.type, "missing-bank");
    assert.ok(item.text.includes("Salle"), item.text);
    await shootAll(driver, shots, "import", "card-missing-bank");
    await clickText(driver, "button", "Supprimer la transaction");
    await nextItem(driver, item.id);
    await waitFor("the entry tombstoned in the vault", () => Boolean(entry("Salle")?.deletedAt), 10_000);

    item = await currentItem(driver);
    assert.ok(item.text.includes("Kiosque"), item.text);
    await clickText(driver, "button", "Garder (elle est correcte)");
    await nextItem(driver, item.id);
    await waitFor("the entry confirmed in the vault", () => entry("Kiosque")?.reconciled === true, 10_000);

    item = await currentItem(driver);
    assert.ok(item.text.includes("Bus"), item.text);
    await clickText(driver, "button", "Ignorer");
    await nextItem(driver, item.id);
    await waitFor("the findings saved", () => findings().filter((f) => !f.resolvedAt).length === 2, 10_000);
  });

  test("findings left pending survive a restart and open the tab on them", async () => {
    await app.stop();
    app = await startApp(binary, home);
    const { driver } = app;
    await waitForScreen(driver, "dashboard", 20_000);
    // The pending count comes with the store's state, which may follow the dashboard's first frame.
    const badge = () => driver.executeScript(`return document.querySelector('[data-tab="import"]').textContent;`);
    await waitFor("the pending badge", async () => (await badge()).includes("2"), 5_000);
    await openTab(driver);
    const count = await waitFor("the counter", async () => (await driver.findElements(By.css("[data-testid=import-count]")))[0], 10_000);
    assert.equal(await textOf(driver, count), "2");
    let item = await currentItem(driver);
    assert.ok(item.text.includes("Boulangerie"), item.text);
    await clickText(driver, "button", "Ignorer");
    await nextItem(driver, item.id);

    item = await currentItem(driver);
    assert.equal(item.type, "amount-diff");
    assert.ok(item.text.includes("Pharma gare") && item.text.includes("Pharmacie"), item.text);
    await clickText(driver, "button", "Garder le mien");
    await findByText(driver, "[data-testid=import-done]", "Mois contrôlé ✓");
    await waitFor("nothing pending in the vault", () => findings().every((f) => f.resolvedAt), 10_000);
    assert.equal(entry("Pharmacie").montant, -15);
    assert.notEqual(entry("Pharmacie").reconciled, true);
    await shootAll(driver, shots, "import", "step3-done");
  });

  test("checking the same statement again brings back only what is new", async () => {
    const { driver } = app;
    await clickText(driver, "button", "Importer un autre relevé");
    await waitFor("the empty first step", async () => (await driver.findElements(By.css("[data-testid=import-choose]"))).length > 0, 10_000);
    // This time the statement is dropped on the window from another program, as from the file
    // manager: the host reads it from the dropped path as it reads a picked one.
    await dropFile(driver, statement);
    await waitFor("the tiles", async () => (await driver.findElements(By.css("[data-testid=import-next]"))).length > 0, 10_000);
    assert.equal(await tile(driver, "Lues"), "6");
    await (await driver.findElement(By.css("[data-testid=import-next]"))).click();
    const start = await waitFor("the range", async () => (await driver.findElements(By.css("[data-testid=import-start]")))[0], 10_000);
    await start.click();
    const count = await waitFor("the counter", async () => (await driver.findElements(By.css("[data-testid=import-count]")))[0], 10_000);
    assert.equal(await textOf(driver, count), "1");
    const item = await currentItem(driver);
    assert.ok(item.text.includes("Cinéma"), item.text);
  });
});
