// Window tests of the shell: first start, the vault chooser with a local folder, the frame and its
// tabs in both layouts, the recent vaults, the theme across a restart, the pending badge and the
// navigation history. Each screen and state visited is saved as a screenshot (screens.mjs).
//   node shell.test.mjs <path to orvane> <path to x_pointer>
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { invoke, sleep, startApp, waitFor } from "./harness.mjs";
import {
  findByText,
  screenshot,
  screensFolder,
  setLayout,
  shootAll,
  shownContents,
  textOf,
  waitForScreen,
} from "./screens.mjs";

const { By, Key } = webdriver;
const binary = resolve(process.argv[2] ?? process.env.ORVANE_BINARY ?? "");
const pointer = resolve(process.argv[3] ?? "");

const text = async (driver, css) => textOf(driver, await driver.findElement(By.css(css)));
const currentTab = (driver) =>
  driver.executeScript(`return document.querySelector("[data-screen].frame-content")?.dataset.screen ?? null;`);
const clickTab = async (driver, id) => (await driver.findElement(By.css(`.side-tab[data-tab="${id}"]`))).click();

describe("the shell", { timeout: 280_000 }, () => {
  let home;
  let vault;
  let app;
  let shots;

  before(() => {
    assert.ok(process.env.DISPLAY, "no X display: run under xvfb-run (scripts/test.sh does)");
    home = mkdtempSync(join(tmpdir(), "orvane-e2e-shell-"));
    vault = join(home, "Budget maison");
    mkdirSync(vault);
    shots = screensFolder(binary);
  });

  after(async () => {
    if (app) await app.stop();
    if (process.exitCode && app) console.error(app.log);
    if (home) rmSync(home, { recursive: true, force: true });
  });

  test("first start shows the loading screen, then the chooser with the reopen diagnostic", async () => {
    app = await startApp(binary, home);
    const { driver } = app;
    await waitForScreen(driver, "chooser");
    const diagnostic = await findByText(driver, "[data-testid=diagnostic]", "aucun coffre récent enregistré");
    assert.equal(await textOf(driver, diagnostic), "Diagnostic réouverture auto : aucun coffre récent enregistré");
    const shown = await shownContents(driver);
    assert.deepEqual(shown[0], { name: "content:loading", detail: "Chargement…" });
    assert.equal(shown.at(-1).name, "content:chooser");
    assert.equal(await text(driver, "h1"), "Ouvrez votre coffre");
    assert.equal(await text(driver, ".brand-name"), "Orvane");
    const lead = await driver.executeScript(`return document.querySelector(".chooser-lead").textContent;`);
    assert.ok(lead.includes("Google\u00a0Drive"), "a no-break space inside Google Drive");
    assert.equal((await driver.findElements(By.css(".recent"))).length, 0, "no recent vault yet");
    await shootAll(driver, shots, "chooser", "first-start");
  });

  test("a cancelled folder choice leaves the chooser without an error box", async () => {
    const { driver } = app;
    assert.deepEqual(await invoke(driver, "automation_pick_folder", { path: "" }), { result: null });
    await (await driver.findElement(By.css("[data-testid=open-local]"))).click();
    await waitFor(
      "the chooser idle again",
      async () => (await text(driver, "[data-testid=open-local]")) === "Choisir un dossier",
      10_000,
    );
    await sleep(300);
    assert.equal((await driver.findElements(By.css("[data-testid=chooser-error]"))).length, 0);
  });

  test("choosing a local folder creates a vault and shows the frame with its name", async () => {
    const { driver } = app;
    await invoke(driver, "automation_pick_folder", { path: vault });
    await (await driver.findElement(By.css("[data-testid=open-local]"))).click();
    await waitForScreen(driver, "dashboard");
    assert.equal(await text(driver, "[data-testid=vault-name]"), "Budget maison");
    assert.equal(await currentTab(driver), "dashboard");
    const labels = await Promise.all(
      (await driver.findElements(By.css(".side-tab .side-tab-label"))).map((e) => textOf(driver, e)),
    );
    assert.deepEqual(labels, ["Tableau de bord", "Saisie rapide", "Historique", "Contrôle"]);
    assert.equal((await driver.findElements(By.css("[data-testid=pending-badge]"))).length, 0);
    await shootAll(driver, shots, "dashboard", "frame");
  });

  test("below 768 px the frame shows the top header and the bottom tab bar", async () => {
    const { driver } = app;
    await setLayout(driver, "narrow");
    const bar = await waitFor("the tab bar", async () => (await driver.findElements(By.css(".tabbar")))[0], 5_000);
    assert.ok(await bar.isDisplayed());
    const shortLabels = await Promise.all(
      (await driver.findElements(By.css(".bar-tab-label"))).map((e) => textOf(driver, e)),
    );
    assert.deepEqual(shortLabels, ["Tableau", "Saisie", "Historique", "Contrôle"]);
    assert.equal((await driver.findElements(By.css(".sidebar"))).length, 0);
    const refresh = await driver.findElement(By.css(".square-btn[data-testid=refresh]"));
    assert.equal(await refresh.getAttribute("aria-label"), "Rafraîchir");
    await setLayout(driver, "wide");
  });

  test("back after two tab changes returns to the previous tab, and to the dashboard before, by keys and mouse", async () => {
    const { driver } = app;
    await clickTab(driver, "historique");
    await waitForScreen(driver, "historique");
    await shootAll(driver, shots, "historique", "first-visit");
    await clickTab(driver, "import");
    await waitForScreen(driver, "import");
    await shootAll(driver, shots, "import", "first-visit");
    await driver.actions().keyDown(Key.ALT).sendKeys(Key.ARROW_LEFT).keyUp(Key.ALT).perform();
    await waitFor("back to the history tab", async () => (await currentTab(driver)) === "historique", 5_000);
    await driver.actions().keyDown(Key.ALT).sendKeys(Key.ARROW_LEFT).keyUp(Key.ALT).perform();
    await waitFor("back to the dashboard", async () => (await currentTab(driver)) === "dashboard", 5_000);
    await driver.actions().keyDown(Key.ALT).sendKeys(Key.ARROW_RIGHT).keyUp(Key.ALT).perform();
    await waitFor("forward to the history tab", async () => (await currentTab(driver)) === "historique", 5_000);
    // The mouse's back and forward buttons (X buttons 8 and 9) do the same, one entry each.
    const { x, y, width, height } = await driver.manage().window().getRect();
    const press = (button) =>
      execFileSync(pointer, [String(button), String(Math.round(x + width / 2)), String(Math.round(y + height / 2))]);
    press(8);
    await waitFor("back by the mouse", async () => (await currentTab(driver)) === "dashboard", 5_000);
    await sleep(300);
    assert.equal(await currentTab(driver), "dashboard", "one entry back, not two");
    press(9);
    await waitFor("forward by the mouse", async () => (await currentTab(driver)) === "historique", 5_000);
    await sleep(300);
    assert.equal(await currentTab(driver), "historique", "one entry forward");
    // Ctrl+N opens the entry form, "Nouvelle dépense" too.
    await driver.actions().keyDown(Key.CONTROL).sendKeys("n").keyUp(Key.CONTROL).perform();
    await waitFor("the entry form", async () => (await currentTab(driver)) === "saisie", 5_000);
    await shootAll(driver, shots, "saisie", "first-visit");
    await clickTab(driver, "dashboard");
    await (await findByText(driver, ".sidebar .btn-primary", "Nouvelle dépense")).click();
    await waitFor("the entry form again", async () => (await currentTab(driver)) === "saisie", 5_000);
  });

  test("three pending findings show the badge 3 on Contrôle", async () => {
    const { driver } = app;
    const item = (id) => ({
      id,
      type: "missing-app",
      statement: { date: "2025-03-02", libelle: `Ligne ${id}`, montant: -10, hash: `h-${id}` },
      updatedAt: "2025-03-03T10:00:00.000Z",
    });
    await clickTab(driver, "dashboard");
    await waitForScreen(driver, "dashboard");
    writeFileSync(join(vault, "reconcile.json"), JSON.stringify([item("r1"), item("r2"), item("r3")], null, 2));
    // F5 refreshes as the refresh button does: the vault's findings come in.
    await driver.actions().sendKeys(Key.F5).perform();
    const badge = await waitFor(
      "the pending badge",
      async () => (await driver.findElements(By.css(".side-tab[data-tab=import] [data-testid=pending-badge]")))[0],
      15_000,
    );
    assert.equal(await textOf(driver, badge), "3");
    await shootAll(driver, shots, "dashboard", "pending");
  });

  test("Changer de coffre returns to the chooser, where the vault is listed and re-opens", async () => {
    const { driver } = app;
    await (await driver.findElement(By.css("[data-testid=vault-button]"))).click();
    await waitForScreen(driver, "chooser");
    const recent = await findByText(driver, "[data-testid=recent-vault]", "Budget maison");
    assert.equal(await text(driver, ".recent .small-heading"), "Stores récents");
    assert.equal(await textOf(driver, await recent.findElement(By.css(".recent-title"))), "Budget maison");
    assert.equal(await textOf(driver, await recent.findElement(By.css(".recent-detail"))), vault);
    await shootAll(driver, shots, "chooser", "recent");
    await recent.click();
    try {
      await waitForScreen(driver, "dashboard");
    } catch (error) {
      console.error(JSON.stringify(await invoke(driver, "view_open", { screen: "chooser" })));
      console.error(JSON.stringify(await invoke(driver, "store_state", {})));
      throw error;
    }
    assert.equal(await text(driver, "[data-testid=vault-name]"), "Budget maison");
  });

  test("the theme toggle switches, and the light theme is there before the first paint after a restart", async () => {
    let { driver } = app;
    const light = await driver.findElement(By.css(".sidebar [aria-label='Thème clair']"));
    assert.equal(await light.getAttribute("title"), "Clair");
    await light.click();
    await waitFor(
      "the light theme",
      () => driver.executeScript("return document.documentElement.dataset.theme === 'light';"),
      5_000,
    );
    assert.equal(await light.getAttribute("aria-pressed"), "true");

    // Ctrl+Q closes the window; the program ends and the next start reopens the vault.
    await driver.actions().keyDown(Key.CONTROL).sendKeys("q").keyUp(Key.CONTROL).perform();
    await sleep(1500);
    await app.stop();
    app = null;

    app = await startApp(binary, home);
    driver = app.driver;
    const atStart = await driver.executeScript(
      `return performance.getEntriesByName("theme:start").map((m) => m.detail);`,
    );
    assert.deepEqual(atStart, ["light"], "the host marked the page light before its scripts ran");
    await waitForScreen(driver, "dashboard");
    assert.equal(await driver.executeScript("return document.documentElement.dataset.theme;"), "light");
    await (await driver.findElement(By.css(".sidebar [aria-label='Thème sombre']"))).click();
    await waitFor(
      "the dark theme",
      () => driver.executeScript("return document.documentElement.dataset.theme === 'dark';"),
      5_000,
    );
  });

  test("Tab reaches the frame's controls with a visible focus ring", async () => {
    const { driver } = app;
    await driver.executeScript("document.activeElement?.blur(); window.focus();");
    const seen = [];
    for (let i = 0; i < 12; i++) {
      await driver.actions().sendKeys(Key.TAB).perform();
      seen.push(
        await driver.executeScript(`const e = document.activeElement;
          return e ? [e.tagName, e.getAttribute("aria-label") || e.textContent.trim(),
                      getComputedStyle(e).outlineStyle] : null;`),
      );
    }
    const names = seen.map((s) => s?.[1]);
    for (const name of ["Nouvelle dépense", "Thème clair", "Thème sombre"]) {
      assert.ok(names.some((n) => n?.includes(name)), `${name} in ${JSON.stringify(names)}`);
    }
    const controls = ["BUTTON", "SELECT", "INPUT", "TEXTAREA", "A"];
    assert.ok(seen.every((s) => controls.includes(s?.[0]) && s[2] !== "none"), JSON.stringify(seen));
  });

  test("a view the interface cannot show gives the error page with the status and the message", async () => {
    const { driver } = app;
    // A shell view without its tabs, as a broken model would send it.
    const emitted = await invoke(driver, "automation_emit", {
      name: "view",
      payload: { screen: "shell", revision: 1e9, view: { content: "frame", theme: "dark", vaultName: "Cassé" } },
    });
    assert.deepEqual(emitted, { result: null });
    await waitForScreen(driver, "error", 5_000);
    assert.equal(await text(driver, ".error-page h1"), "500");
    assert.notEqual(await text(driver, ".error-page p"), "");
    assert.equal((await driver.findElements(By.css(".error-page button, .error-page a"))).length, 0, "nothing else");
    writeFileSync(join(shots, "shell-error-dark-wide.png"), Buffer.from(await screenshot(driver), "base64"));
  });
});
