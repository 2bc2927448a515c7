// Window tests of the three ledger tabs: entries added through the form reach the dashboard and the
// history; the dashboard of a known ledger shows the expected texts and colours; the history sorts,
// searches, deletes in two presses, exports files and imports a backup. Every screen and state
// visited is saved as a screenshot (screens.mjs).
//   node ledger.test.mjs <path to orvane>
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { invoke, sleep, startApp, waitFor } from "./harness.mjs";
import { screensFolder, setLayout, settle, shootAll as shootEverywhere, textOf, waitForScreen } from "./screens.mjs";

// Screenshots in both layouts. The tab stays mounted across the change of layout: the screen's
// root element before the screenshots is the one after them.
async function shootAll(driver, folder, screen, state) {
  await driver.executeScript(`document.querySelector(".frame-content > *").dataset.kept = "1";`);
  await shootEverywhere(driver, folder, screen, state);
  assert.equal(
    await driver.executeScript(`return document.querySelector(".frame-content > *")?.dataset.kept ?? null;`),
    "1",
    `${screen} kept across the layouts`,
  );
}

const { By, Key } = webdriver;
const binary = resolve(process.argv[2] ?? process.env.ORVANE_BINARY ?? "");
const NNBSP = "\u202f";
const MINUS = "\u2212";

const pad = (n) => String(n).padStart(2, "0");
const localDay = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;

const byTest = (driver, id) => driver.findElement(By.css(`[data-testid="${id}"]`));
const textBy = async (driver, id) => textOf(driver, await byTest(driver, id));
const colourOf = (driver, id) =>
  driver.executeScript(
    `return document.querySelector('[data-testid="' + arguments[0] + '"]').style.color;`,
    id,
  );
const clickTab = async (driver, id) => (await driver.findElement(By.css(`.side-tab[data-tab="${id}"]`))).click();
const rowIds = (driver) =>
  driver.executeScript(
    `return [...document.querySelectorAll('[data-testid="historique-row"]')]
       .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top)).map((r) => r.dataset.id);`,
  );
const rowDescriptions = (driver) =>
  driver.executeScript(
    `return [...document.querySelectorAll('[data-testid="historique-row"]')]
       .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
       .map((r) => r.querySelector(".hi-desc").textContent);`,
  );

const KNOWN_IDS = new Set(["j1", "j2", "j3", "j4", "d1"]);
const knownIds = async (driver) => (await rowIds(driver)).filter((id) => KNOWN_IDS.has(id));

// Types into the form's field as a person does (the page sends each edit to the model).
async function typeInto(driver, id, text) {
  const field = await byTest(driver, id);
  await field.clear();
  await field.sendKeys(text);
}

// Sets a date field's value and tells the page, as the date picker does.
async function setDate(driver, value) {
  await waitFor(
    "the date field",
    () =>
      driver.executeScript(
        `const f = document.querySelector('[data-testid="saisie-date"]');
         if (!f) return false;
         f.value = arguments[0]; f.dispatchEvent(new Event("input", { bubbles: true })); return true;`,
        value,
      ),
    5_000,
  );
}

async function addEntry(driver, { category, description, amount, incoming, date }) {
  await (await byTest(driver, `saisie-category-${category}`)).click();
  await waitFor(
    `${category} chosen`,
    async () => (await (await byTest(driver, `saisie-category-${category}`)).getAttribute("aria-pressed")) === "true",
    5_000,
  );
  // The category sets the form's fields (its sub-category) after the next paint: let that happen
  // before typing.
  await settle(driver);
  if (incoming !== undefined) {
    const shown = (await textBy(driver, "saisie-direction-text")) === "Entrée d’argent";
    if (shown !== incoming) await (await byTest(driver, "saisie-direction")).click();
  }
  if (date) await setDate(driver, date);
  await typeInto(driver, "saisie-amount", amount);
  await typeInto(driver, "saisie-description", description);
  await waitFor("a valid form", async () => (await byTest(driver, "saisie-submit")).isEnabled(), 5_000);
  await (await byTest(driver, "saisie-description")).sendKeys(Key.ENTER);
  await waitFor("the saved mark", async () => (await textBy(driver, "saisie-submit")) === "✓ Enregistré", 5_000);
}

function backup(entries) {
  return JSON.stringify({
    version: 1,
    transactions: entries.map(([id, date, cycle, description, montant, panier, sousCategorie]) => ({
      id,
      date,
      cycle,
      description,
      montant,
      panier,
      sousCategorie,
      updatedAt: "2025-01-01T00:00:00.000Z",
    })),
    config: { cibles: { Besoin: 35, Envie: 20, Développement: 10, Épargne: 35 } },
    importedHashes: [],
  });
}

// A known ledger: "2025 janvier" with income 1234.5, "Besoin" at 140 % and a savings rate of
// 0.199; "2024 décembre" whose only income is −0.4.
const KNOWN = [
  ["j1", "2025-01-05", "2025 janvier", "Salaire janvier", 1234.5, "Revenus", "Salaire"],
  ["j2", "2025-01-06", "2025 janvier", "Loyer; charges", -1728.3, "Besoin", "Logement"],
  ["j3", "2025-01-07", "2025 janvier", "Livret A", -245.6655, "Épargne", "Investissement"],
  ["j4", "2025-01-07", "2025 janvier", "Cinéma \"VO\"", -500, "Envie", "Sortie"],
  ["d1", "2024-12-10", "2024 décembre", "Remboursement annulé", -0.4, "Revenus", "Remboursement"],
];

describe("the ledger tabs", { timeout: 280_000 }, () => {
  let home;
  let vault;
  let downloads;
  let app;
  let shots;

  before(() => {
    assert.ok(process.env.DISPLAY, "no X display: run under xvfb-run (scripts/test.sh does)");
    home = mkdtempSync(join(tmpdir(), "orvane-e2e-ledger-"));
    vault = join(home, "Comptes");
    downloads = join(home, "downloads");
    mkdirSync(vault);
    shots = screensFolder(binary);
  });

  after(async () => {
    if (app) await app.stop();
    if (process.exitCode && app) console.error(app.log);
    if (home) rmSync(home, { recursive: true, force: true });
  });

  test("a new vault shows today's empty cycle and an empty history", async () => {
    app = await startApp(binary, home);
    const { driver } = app;
    await waitForScreen(driver, "chooser");
    assert.deepEqual(await invoke(driver, "automation_pick_folder", { path: vault }), { result: null });
    await (await driver.findElement(By.css("[data-testid=open-local]"))).click();
    await waitForScreen(driver, "dashboard", 20_000);
    await waitFor("the dashboard", () => driver.findElements(By.css("[data-testid=dashboard-empty]")).then((l) => l.length), 10_000);
    assert.match(await textBy(driver, "dashboard-header"), /^Cycle \d{4} \S+ · 0 Mouvement$/);
    assert.equal(
      await textOf(driver, await byTest(driver, "dashboard-empty")),
      "Aucune donnée sur ce cycleSaisissez une dépense ou importez un relevé bancaire.",
    );
    const options = await driver.findElements(By.css("[data-testid=dashboard-cycle] option"));
    assert.equal(options.length, 1);
    assert.match(await textOf(driver, options[0]), / \(auto\)$/);
    await shootAll(driver, shots, "dashboard", "empty");

    await clickTab(driver, "historique");
    await waitFor("the empty history", () => driver.findElements(By.css("[data-testid=historique-empty]")).then((l) => l.length), 10_000);
    assert.equal(await textBy(driver, "historique-empty"), "Rien à afficher pour l’instant.");
    assert.equal(await (await byTest(driver, "historique-export-csv")).isEnabled(), false);
    assert.equal(await (await byTest(driver, "historique-export-json")).isEnabled(), false);
    assert.equal(await (await byTest(driver, "historique-import")).isEnabled(), true);
    await shootAll(driver, shots, "historique", "empty");
  });

  test("an income and an expense entered through the form reach the dashboard and the history", async () => {
    const { driver } = app;
    await clickTab(driver, "saisie");
    await waitFor("the form", () => driver.findElements(By.css("[data-testid=saisie-form]")).then((l) => l.length), 10_000);
    const today = localDay(new Date());
    assert.equal(await (await byTest(driver, "saisie-date")).getAttribute("value"), today);
    assert.equal(await (await byTest(driver, "saisie-submit")).isEnabled(), false);
    assert.equal(await textBy(driver, "saisie-direction-text"), "Dépense");
    assert.equal(
      await (await byTest(driver, "saisie-direction")).getAttribute("aria-label"),
      "Inverser le sens (entrée / sortie)",
    );
    await shootAll(driver, shots, "saisie", "initial");

    // A half-typed entry survives the window crossing 768 px both ways.
    await typeInto(driver, "saisie-amount", "42.5");
    await typeInto(driver, "saisie-description", "À moitié tapé");
    for (const layout of ["narrow", "wide"]) {
      await setLayout(driver, layout);
      assert.equal(await driver.executeScript("return document.querySelector('.frame').dataset.layout;"), layout);
      assert.equal(await (await byTest(driver, "saisie-amount")).getAttribute("value"), "42.5", layout);
      assert.equal(await (await byTest(driver, "saisie-description")).getAttribute("value"), "À moitié tapé", layout);
    }
    await (await byTest(driver, "saisie-cancel")).click();

    // The cycle follows the date, capitalised.
    await setDate(driver, "2025-12-27");
    await waitFor("the cycle", async () => (await textBy(driver, "saisie-cycle")) === "2026 Janvier", 5_000);
    await setDate(driver, today);

    // A third decimal is refused by the field; nothing is saved.
    await typeInto(driver, "saisie-amount", "12.345");
    await typeInto(driver, "saisie-description", "Trop précis");
    await waitFor("a valid form", async () => (await byTest(driver, "saisie-submit")).isEnabled(), 5_000);
    await (await byTest(driver, "saisie-submit")).click();
    const warning = await waitFor(
      "the field's warning",
      async () => (await driver.findElements(By.css(".sa-warning"))).at(0),
      5_000,
    );
    assert.match(await textOf(driver, warning), /12,34 et 12,35/);
    await shootAll(driver, shots, "saisie", "warning");
    await (await byTest(driver, "saisie-cancel")).click();
    await waitFor("the cleared form", async () => (await (await byTest(driver, "saisie-amount")).getAttribute("value")) === "", 5_000);

    await addEntry(driver, { category: "Revenus", description: "Salaire", amount: "2000", incoming: true });
    assert.equal(await textBy(driver, "saisie-direction-text"), "Entrée d’argent", "the direction stays after a save");
    await shootAll(driver, shots, "saisie", "saved");
    await addEntry(driver, { category: "Envie", description: "  Pizza  ", amount: "12.5" });
    assert.equal(await textBy(driver, "saisie-direction-text"), "Dépense", "a category other than Revenus is an expense");
    await waitFor("the mark's end", async () => (await textBy(driver, "saisie-submit")) === "Ajouter la dépense", 4_000);

    const started = Date.now();
    await clickTab(driver, "dashboard");
    await waitFor("the figures", async () => (await driver.findElements(By.css("[data-testid=dashboard-income]"))).length, 10_000);
    assert.match(await textBy(driver, "dashboard-header"), / · 2 Mouvements$/);
    assert.equal(await textBy(driver, "dashboard-income"), `2${NNBSP}000 €`);
    assert.equal(await textBy(driver, "dashboard-spending"), "13 €");
    assert.equal(await textBy(driver, "dashboard-net"), "+0 €");
    const recent = await textBy(driver, "dashboard-recent");
    assert.ok(recent.includes("Pizza") && recent.includes("-12,50 €"), recent);
    console.log(`dashboard shown ${Date.now() - started} ms after the tab was chosen (WebDriver round trips included)`);
    await shootAll(driver, shots, "dashboard", "figures");

    await clickTab(driver, "historique");
    await waitFor("two rows", async () => (await rowIds(driver)).length === 2, 10_000);
    assert.deepEqual((await rowDescriptions(driver)).sort(), ["Pizza", "Salaire"], "the description is stored trimmed");
    const texts = await textBy(driver, "historique-list");
    assert.ok(texts.includes("Pizza") && texts.includes("Salaire") && texts.includes(`2${NNBSP}000,00 €`), texts);
  });

  test("importing a backup asks first; declining changes nothing; a broken file says why", async () => {
    const { driver } = app;
    const file = join(home, "sauvegarde.json");
    writeFileSync(file, backup(KNOWN));

    await invoke(driver, "automation_pick_file", { path: file });
    await (await byTest(driver, "historique-import")).click();
    const dialog = await waitFor("the question", async () => (await driver.findElements(By.css("[data-testid=historique-confirm]"))).at(0), 5_000);
    assert.equal(
      await textOf(driver, await dialog.findElement(By.css(".hi-dialog-text"))),
      "Remplacer TOUTES les données actuelles par ce fichier JSON ?",
    );
    await shootAll(driver, shots, "historique", "confirm-import");
    assert.equal((await driver.findElements(By.css("[data-testid=historique-confirm]"))).length, 1, "still asked");
    await (await waitFor("the question", async () => (await driver.findElements(By.css("[data-testid=historique-confirm-no]"))).at(0), 5_000)).click();
    await waitFor("the question gone", async () => (await driver.findElements(By.css("[data-testid=historique-confirm]"))).length === 0, 5_000);
    await sleep(300);
    assert.equal((await rowIds(driver)).length, 2, "declining changes nothing");
    assert.equal((await driver.findElements(By.css("[data-testid=historique-notice]"))).length, 0);

    const broken = join(home, "casse.json");
    writeFileSync(broken, "{ pas du json");
    await invoke(driver, "automation_pick_file", { path: broken });
    await (await byTest(driver, "historique-import")).click();
    await (await waitFor("the question", async () => (await driver.findElements(By.css("[data-testid=historique-confirm-yes]"))).at(0), 5_000)).click();
    const notice = await waitFor("the notice", async () => (await driver.findElements(By.css("[data-testid=historique-notice]"))).at(0), 5_000);
    assert.equal(await textOf(driver, notice), "Import impossible : JSON invalide à la ligne 1, colonne 3.");
    assert.match(await notice.getAttribute("class"), /hi-notice-failed/, "a failure in the negative colour");
    assert.equal((await rowIds(driver)).length, 2, "a broken file changes nothing");
    await shootAll(driver, shots, "historique", "import-failed");

    await invoke(driver, "automation_pick_file", { path: file });
    await (await byTest(driver, "historique-import")).click();
    await (await waitFor("the question", async () => (await driver.findElements(By.css("[data-testid=historique-confirm-yes]"))).at(0), 5_000)).click();
    await waitFor("the restored notice", async () => (await textBy(driver, "historique-notice").catch(() => "")) === "Données restaurées.", 5_000);
    await waitFor("the restored rows", async () => (await rowIds(driver)).length === KNOWN.length, 5_000);
    // The notice goes after 2200 ms.
    await waitFor("the notice gone", async () => (await driver.findElements(By.css("[data-testid=historique-notice]"))).length === 0, 5_000);
  });

  test("the dashboard of a known ledger shows the expected texts and colours", async () => {
    const { driver } = app;
    await clickTab(driver, "dashboard");
    const select = await waitFor("the drop-down", async () => (await driver.findElements(By.css("[data-testid=dashboard-cycle]"))).at(0), 10_000);
    const labels = [];
    for (const option of await select.findElements(By.css("option"))) labels.push(await textOf(driver, option));
    // The vault's entries the backup lacks came back with the sync that followed the import.
    assert.deepEqual(labels.slice(-2), ["2025 Janvier", "2024 Décembre"]);
    await driver.executeScript(
      `const s = arguments[0]; s.value = "2025 janvier"; s.dispatchEvent(new Event("change", { bubbles: true }));`,
      select,
    );
    await waitFor("January", async () => (await textBy(driver, "dashboard-header")) === "Cycle 2025 Janvier · 4 Mouvements", 5_000);

    const cases = [
      ["dashboard-income", `1${NNBSP}235 €`],
      ["dashboard-rate", "Taux d'épargne 20%"],
    ];
    for (const [id, expected] of cases) assert.equal(await textBy(driver, id), expected, id);
    assert.equal(await colourOf(driver, "dashboard-rate"), "var(--cat-envie)", "the colour follows the unrounded rate");
    const besoinFill = await driver.executeScript(
      `return document.querySelector('[data-testid="dashboard-budget-Besoin"] [data-testid="fill"]').style.width;`,
    );
    assert.equal(besoinFill, "100%", "a bar at 140 % is full");
    const cycleCard = await textBy(driver, "dashboard-cycle-card");
    assert.ok(cycleCard.startsWith("Cycle 2025 janvier"), cycleCard);
    assert.ok(!cycleCard.includes("Impôts"), "no taxes, no Impôts row");
    assert.ok(cycleCard.includes(`Épargne utilisée${MINUS}0 €`), cycleCard);
    await shootAll(driver, shots, "dashboard", "known-ledger");

    await driver.executeScript(
      `const s = arguments[0]; s.value = "2024 décembre"; s.dispatchEvent(new Event("change", { bubbles: true }));`,
      select,
    );
    await waitFor("December", async () => (await textBy(driver, "dashboard-header")) === "Cycle 2024 Décembre · 1 Mouvement", 5_000);
    assert.equal(await textBy(driver, "dashboard-income"), "-0 €");
    assert.ok((await textBy(driver, "dashboard-cycle-card")).includes(`Variation compte${MINUS}0 €`));

    // The choice lives while the tab shows: left and chosen again, the dashboard is automatic.
    await clickTab(driver, "saisie");
    await waitFor("the form", () => driver.findElements(By.css("[data-testid=saisie-form]")).then((l) => l.length), 10_000);
    await clickTab(driver, "dashboard");
    await waitFor(
      "the automatic choice",
      () => driver.executeScript(`return document.querySelector("[data-testid=dashboard-cycle]")?.value === "";`),
      5_000,
    );
    assert.notEqual(await textBy(driver, "dashboard-header"), "Cycle 2024 Décembre · 1 Mouvement");
  });

  test("the history sorts both ways, searches, and deletes in two presses", async () => {
    const { driver } = app;
    await clickTab(driver, "historique");
    await waitFor("the rows", async () => (await rowIds(driver)).length === KNOWN.length + 2, 10_000);
    assert.deepEqual(await knownIds(driver), ["j4", "j3", "j2", "j1", "d1"], "latest date first, greatest id first");
    assert.equal(await textBy(driver, "historique-sort-date"), "Date ↓");
    await (await byTest(driver, "historique-sort-date")).click();
    await waitFor("ascending dates", async () => (await rowIds(driver))[0] === "d1", 5_000);
    assert.deepEqual(await knownIds(driver), ["d1", "j1", "j2", "j3", "j4"]);
    assert.equal(await textBy(driver, "historique-sort-date"), "Date ↑");
    await (await byTest(driver, "historique-sort-montant")).click();
    await waitFor("largest amounts first", async () => (await knownIds(driver))[0] === "j2", 5_000);
    assert.deepEqual(await knownIds(driver), ["j2", "j1", "j4", "j3", "d1"]);
    assert.equal(await textBy(driver, "historique-sort-montant"), "Montant ↓");
    assert.equal(await textBy(driver, "historique-sort-date"), "Date");
    await (await byTest(driver, "historique-sort-montant")).click();
    await waitFor("smallest amounts first", async () => (await rowIds(driver))[0] === "d1", 5_000);
    assert.equal(await textBy(driver, "historique-sort-montant"), "Montant ↑");
    await shootAll(driver, shots, "historique", "sorted-by-amount");

    const search = await byTest(driver, "historique-search");
    await search.sendKeys("loyer");
    await waitFor("one row", async () => (await rowIds(driver)).join() === "j2", 5_000);
    assert.equal(await textBy(driver, "historique-counter"), "1 sur 7");
    await shootAll(driver, shots, "historique", "search");
    assert.equal(await (await byTest(driver, "historique-search")).getAttribute("value"), "loyer");
    assert.equal(await textBy(driver, "historique-counter"), "1 sur 7", "the search survives the layouts");
    await search.clear();
    await search.sendKeys("1 234,50");
    await waitFor("the amount's row", async () => (await rowIds(driver)).join() === "j1", 5_000);
    await driver.executeScript(
      `const f = arguments[0]; f.value = ""; f.dispatchEvent(new Event("input", { bubbles: true }));`,
      search,
    );
    await waitFor("every row again", async () => (await rowIds(driver)).length === 7, 5_000);
    assert.equal((await driver.findElements(By.css("[data-testid=historique-counter]"))).length, 0);

    // Arm one row, then another: the first disarms, nothing goes.
    const deleteOf = async (id) =>
      driver.findElement(By.css(`[data-testid="historique-row"][data-id="${id}"] [data-testid="historique-delete"]`));
    await (await deleteOf("j4")).click();
    await waitFor("j4 armed", async () => (await textOf(driver, await deleteOf("j4"))) === "Confirmer ?", 5_000);
    await shootAll(driver, shots, "historique", "armed");
    await (await deleteOf("j3")).click();
    await waitFor("j3 armed", async () => (await textOf(driver, await deleteOf("j3"))) === "Confirmer ?", 5_000);
    await waitFor("j4 disarmed", async () => (await textOf(driver, await deleteOf("j4"))) === "✕", 5_000);
    assert.equal((await rowIds(driver)).length, 7);
    // Focus elsewhere disarms.
    await search.click();
    await waitFor("j3 disarmed", async () => (await textOf(driver, await deleteOf("j3"))) === "✕", 5_000);
    // Two presses delete.
    await (await deleteOf("j3")).click();
    await waitFor("j3 armed", async () => (await textOf(driver, await deleteOf("j3"))) === "Confirmer ?", 5_000);
    await (await deleteOf("j3")).click();
    await waitFor("j3 gone", async () => !(await rowIds(driver)).includes("j3"), 5_000);
    assert.equal((await rowIds(driver)).length, 6);
  });

  test("CSV and JSON exports land in the downloads with today's names", async () => {
    const { driver } = app;
    const today = localDay(new Date());
    await (await byTest(driver, "historique-export-csv")).click();
    const csvPath = join(downloads, `transactions-${today}.csv`);
    await waitFor("the CSV file", async () => existsSync(csvPath), 10_000);
    const notice = await waitFor("the notice", async () => textBy(driver, "historique-notice").catch(() => ""), 5_000);
    assert.equal(notice, `Fichier enregistré : ${csvPath}`);
    await shootAll(driver, shots, "historique", "exported");
    const csv = readFileSync(csvPath, "utf8");
    const lines = csv.split("\n");
    assert.equal(lines[0], "Date;Cycle mensuel;Description;Montant;Panier;Sous-catégorie");
    assert.equal(lines.length, 7, "a header and one line per visible entry, no final line feed");
    assert.ok(lines.includes(`2025-01-06;2025 janvier;"Loyer; charges";-1${NNBSP}728,30 €;Besoin;Logement`), csv);
    assert.ok(lines.includes(`2025-01-07;2025 janvier;"Cinéma ""VO""";-500,00 €;Envie;Sortie`), csv);
    assert.ok(!csv.endsWith("\n"));

    await (await byTest(driver, "historique-export-json")).click();
    const jsonPath = join(downloads, `tarnix-${today}.json`);
    await waitFor("the JSON file", async () => existsSync(jsonPath), 10_000);
    const saved = JSON.parse(readFileSync(jsonPath, "utf8"));
    assert.equal(saved.version, 1);
    assert.equal(saved.transactions.length, KNOWN.length + 2, "the backup keeps the deleted entry as a tombstone");
    assert.ok(saved.transactions.find((t) => t.id === "j3").deletedAt);
    assert.deepEqual(readdirSync(downloads).sort(), [`tarnix-${today}.json`, `transactions-${today}.csv`]);
  });
});
