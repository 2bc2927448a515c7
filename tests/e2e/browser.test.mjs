// Window tests of the Drive folder browser against the fake Google service: "Connecter Drive"
// signs in and shows the top of the Drive; walking two folders down and back by the breadcrumb;
// an empty folder; a listing that fails shows the error panel and "Réessayer" recovers; "Utiliser
// ce dossier" creates the vault there and the frame shows it. Every state visited is saved as a
// screenshot (screens.mjs).
//   node browser.test.mjs <path to orvane> <path to fake_google_server>
import { resolve } from "node:path";
import { isDeepStrictEqual } from "node:util";
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { waitFor } from "./harness.mjs";
import { driveWorld } from "./services.mjs";
import { screensFolder, shootAll, textOf, waitForScreen } from "./screens.mjs";

const { By } = webdriver;
const binary = resolve(process.argv[2] ?? "");
const fakeProgram = resolve(process.argv[3] ?? "");

const LONG_NAME = "Relevés et justificatifs de l’année 2024 rangés par mois et par banque";

// What the browser shows now: the breadcrumb's names (the current one last) and the folder rows,
// or the state panel's test id when there is no list.
const shown = (driver) =>
  driver.executeScript(`
    const names = (css) => [...document.querySelectorAll(css)].map((e) => e.textContent.trim());
    const panel = document.querySelector(".drive-content > [data-testid]");
    return {
      path: names(".crumbs .crumb"),
      current: document.querySelector(".crumb-current")?.textContent.trim() ?? null,
      folders: names("[data-testid=drive-folder] .folder-name"),
      panel: panel?.dataset.testid ?? null,
      loading: !!document.querySelector(".placeholder-rows"),
    };`);

// Waits until the browser shows `path` and, once its listing has ended, `folders` (or `panel`).
async function waitForListing(driver, path, { folders = [], panel = null }) {
  const want = { path, current: path.at(-1), folders, panel, loading: false };
  let last;
  await waitFor(
    `${path.join(" › ")} listed`,
    async () => {
      last = await shown(driver);
      return isDeepStrictEqual(last, want);
    },
    15_000,
  ).catch((error) => {
    throw new Error(`${error.message}\nshown: ${JSON.stringify(last)}\nwanted: ${JSON.stringify(want)}`);
  });
}

const clickFolder = async (driver, name) => {
  for (const row of await driver.findElements(By.css("[data-testid=drive-folder]"))) {
    if ((await textOf(driver, row)) === name) return row.click();
  }
  throw new Error(`no folder row "${name}"`);
};
const clickCrumb = async (driver, name) => {
  for (const crumb of await driver.findElements(By.css(".crumbs .crumb"))) {
    if ((await textOf(driver, crumb)) === name) return crumb.click();
  }
  throw new Error(`no breadcrumb "${name}"`);
};

describe("the Drive folder browser", { timeout: 200_000 }, () => {
  let world;
  let app;
  let shots;
  const ids = {};

  before(async () => {
    assert.ok(process.env.DISPLAY, "no X display: run under xvfb-run (scripts/test.sh does)");
    world = await driveWorld(binary, fakeProgram, { unlocked: true });
    // Mon Drive › Budget, Finances › Maison › (a long name), Finances › Vide.
    ids.finances = await world.fake.command(["folder", "root", "Finances"]);
    ids.maison = await world.fake.command(["folder", ids.finances, "Maison"]);
    ids.vide = await world.fake.command(["folder", ids.finances, "Vide"]);
    ids.long = await world.fake.command(["folder", ids.maison, LONG_NAME]);
    shots = screensFolder(binary);
  });

  after(async () => {
    if (app) await app.stop();
    if (process.exitCode && app) console.error(app.log);
    if (world) await world.stop();
  });

  test("Connecter Drive shows the top of the Drive, and the browser walks down and back", async () => {
    app = await world.start();
    const { driver } = app;
    await waitForScreen(driver, "chooser");
    await (await driver.findElement(By.css("[data-testid=connect-drive]"))).click();
    await waitForScreen(driver, "drive", 20_000);
    await waitForListing(driver, ["Mon Drive"], { folders: ["Budget", "Finances"] });
    assert.equal(await textOf(driver, await driver.findElement(By.css(".drive-title"))), "Choisir l'emplacement");
    assert.equal(await (await driver.findElement(By.css("[data-testid=drive-use]"))).isEnabled(), true);
    assert.equal(await (await driver.findElement(By.css("[data-testid=drive-back]"))).isEnabled(), true);
    await shootAll(driver, shots, "drive", "top");

    await clickFolder(driver, "Finances");
    await waitForListing(driver, ["Mon Drive", "Finances"], { folders: ["Maison", "Vide"] });
    await clickFolder(driver, "Maison");
    await waitForListing(driver, ["Mon Drive", "Finances", "Maison"], { folders: [LONG_NAME] });
    // The long name is cut with an ellipsis inside its row.
    const clipped = await driver.executeScript(`
      const name = document.querySelector("[data-testid=drive-folder] .folder-name");
      return name.scrollWidth > name.clientWidth && getComputedStyle(name).textOverflow === "ellipsis";`);
    assert.equal(clipped, true, "the long name is clipped with an ellipsis");
    await shootAll(driver, shots, "drive", "two-down");

    await clickCrumb(driver, "Finances");
    await waitForListing(driver, ["Mon Drive", "Finances"], { folders: ["Maison", "Vide"] });
    await clickFolder(driver, "Vide");
    await waitForListing(driver, ["Mon Drive", "Finances", "Vide"], { panel: "drive-empty" });
    assert.equal(
      await textOf(driver, await driver.findElement(By.css("[data-testid=drive-empty]"))),
      "Ce dossier est videAucun sous-dossier — vous pouvez quand même créer votre coffre ici.",
    );
    assert.equal(await (await driver.findElement(By.css("[data-testid=drive-use]"))).isEnabled(), true);
    await shootAll(driver, shots, "drive", "empty");
    await clickCrumb(driver, "Mon Drive");
    await waitForListing(driver, ["Mon Drive"], { folders: ["Budget", "Finances"] });
  });

  test("a listing that fails shows the error panel, and Réessayer lists again", async () => {
    const { driver } = app;
    await clickFolder(driver, "Finances");
    await waitForListing(driver, ["Mon Drive", "Finances"], { folders: ["Maison", "Vide"] });
    // Every listing of Maison fails until the service is told otherwise.
    assert.equal(await world.fake.command(["fail", "GET", `'${ids.maison}' in parents and mimeType`, 500, -1]), true);
    await clickFolder(driver, "Maison");
    await waitForListing(driver, ["Mon Drive", "Finances", "Maison"], { panel: "drive-error" });
    const panel = await driver.findElement(By.css("[data-testid=drive-error]"));
    assert.equal(await textOf(driver, await panel.findElement(By.css(".drive-state-title"))), "Impossible de charger Drive");
    assert.notEqual(await textOf(driver, await panel.findElement(By.css(".drive-state-text"))), "");
    // The breadcrumb stays usable.
    assert.equal(await (await driver.findElements(By.css(".crumbs .crumb")))[1].isEnabled(), true);
    await shootAll(driver, shots, "drive", "error");

    assert.equal(await world.fake.command(["clear_failures"]), true);
    await (await driver.findElement(By.css("[data-testid=drive-retry]"))).click();
    await waitForListing(driver, ["Mon Drive", "Finances", "Maison"], { folders: [LONG_NAME] });
  });

  test("Utiliser ce dossier creates the vault in the current folder and the frame shows it", async () => {
    const { driver } = app;
    await clickCrumb(driver, "Finances");
    await waitForListing(driver, ["Mon Drive", "Finances"], { folders: ["Maison", "Vide"] });
    assert.deepEqual(await world.fake.command(["children", ids.finances]), ["Maison", "Vide"]);
    await (await driver.findElement(By.css("[data-testid=drive-use]"))).click();
    await waitForScreen(driver, "dashboard", 20_000);
    assert.equal(await textOf(driver, await driver.findElement(By.css("[data-testid=vault-name]"))), "Finances");
    await waitFor(
      "the vault's marker in Finances",
      async () => (await world.fake.command(["children", ids.finances])).includes(".orvane"),
      10_000,
    );
    await shootAll(driver, shots, "dashboard", "drive-vault");
  });
});
