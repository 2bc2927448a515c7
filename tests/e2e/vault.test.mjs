// Window tests of the store behind the bridge: a local vault opened, edited, left with an edit
// younger than the change delay (by its window, or told to end by a signal), and reopened at the
// next start; and the sign-in listener.
//   node vault.test.mjs <path to orvane>
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { invoke, sleep, startApp, waitFor } from "./harness.mjs";

const binary = resolve(process.argv[2] ?? process.env.ORVANE_BINARY ?? "");

const entry = (description, montant) => ({
  date: "2025-03-01",
  description,
  montant,
  panier: "Besoin",
  sousCategorie: "Alimentation",
});

const cycleFile = (vault) => join(vault, "cycles", "2025-03.json");
const cycleEntries = (vault) => (existsSync(cycleFile(vault)) ? JSON.parse(readFileSync(cycleFile(vault), "utf8")) : []);
const descriptions = (vault) => cycleEntries(vault).map((t) => t.description);

describe("a local vault through the bridge", { timeout: 180_000 }, () => {
  let home;
  let vault;
  let app;

  before(() => {
    assert.ok(process.env.DISPLAY, "no X display: run under xvfb-run (scripts/test.sh does)");
    home = mkdtempSync(join(tmpdir(), "orvane-e2e-vault-"));
    vault = join(home, "Mon plan");
    mkdirSync(vault);
  });

  after(async () => {
    if (app) await app.stop();
    if (process.exitCode && app) console.error(app.log);
    if (home) rmSync(home, { recursive: true, force: true });
  });

  test("a vault created in a chosen folder receives an entry added through the bridge", async () => {
    app = await startApp(binary, home);
    const { driver } = app;
    await waitFor("the store to be ready", async () => (await invoke(driver, "store_state", {})).result?.ready, 10_000);
    assert.deepEqual(await invoke(driver, "automation_pick_folder", { path: vault }), { result: null });
    assert.deepEqual(await invoke(driver, "vault_open_local", {}), { result: null });
    assert.equal(readFileSync(join(vault, ".orvane"), "utf8"), "1");
    const state = (await invoke(driver, "store_state", {})).result;
    assert.equal(state.bound, true);
    assert.equal(state.coffreName, "Mon plan");

    const added = await invoke(driver, "store_add", entry("Boulangerie", -4.2));
    assert.equal(added.result.cycle, "2025 mars");
    await waitFor("the entry in the vault's cycle file", () => descriptions(vault).includes("Boulangerie"), 10_000);
    const stored = cycleEntries(vault).find((t) => t.description === "Boulangerie");
    assert.equal(stored.montant, -4.2);
    assert.equal(stored.id, added.result.id);
  });

  test("an edit made just before the window closes is kept and reaches the vault at the next start", async () => {
    const { driver } = app;
    const added = await invoke(driver, "store_add", entry("Fermeture rapide", -1));
    assert.ok(added.result, JSON.stringify(added));
    await driver.close();  // well within the 250 ms change delay
    await sleep(1500);  // the program saves and exits
    await app.stop();
    app = null;

    app = await startApp(binary, home);
    const state = await waitFor(
      "the last vault reopened",
      async () => {
        const s = (await invoke(app.driver, "store_state", {})).result;
        return s?.bound && !s.reopening ? s : null;
      },
      15_000,
    );
    assert.equal(state.coffreName, "Mon plan");
    await waitFor("the kept edit in the vault", () => descriptions(vault).includes("Fermeture rapide"), 15_000);
    assert.deepEqual(descriptions(vault).sort(), ["Boulangerie", "Fermeture rapide"]);
    const listed = (await invoke(app.driver, "store_transactions", {})).result.map((t) => t.description);
    assert.deepEqual(listed.sort(), ["Boulangerie", "Fermeture rapide"]);
  });

  test("exports are handed to the user in the download folder", async () => {
    const csv = await invoke(app.driver, "transactions_export_csv", {});
    assert.match(csv.result.path, /\/downloads\/transactions-\d{4}-\d{2}-\d{2}\.csv$/);
    const lines = readFileSync(csv.result.path, "utf8").split("\n");
    assert.equal(lines[0], "Date;Cycle mensuel;Description;Montant;Panier;Sous-catégorie");
    assert.equal(lines.length, 3);
    const again = await invoke(app.driver, "transactions_export_csv", {});
    assert.match(again.result.path, / \(1\)\.csv$/);  // a name clash gets a number, nothing is replaced
    const backup = await invoke(app.driver, "ledger_export_json", {});
    assert.match(backup.result.path, /\/tarnix-\d{4}-\d{2}-\d{2}\.json$/);
    assert.equal(JSON.parse(readFileSync(backup.result.path, "utf8")).transactions.length, 2);
  });

  test("the sign-in listener answers on 127.0.0.1 at the port oauth_loopback_port gives", async () => {
    const { result: port } = await invoke(app.driver, "oauth_loopback_port", {});
    assert.ok(Number.isInteger(port) && port > 0, `port ${port}`);
    const seen = app.driver.executeAsyncScript(
      `const done = arguments[0];
       const id = window.orvane.listen("oauth://code", (event) => { window.orvane.unlisten("oauth://code", id); done(event.payload); });
       setTimeout(() => done("nothing"), 10000);`,
    );
    await sleep(200);
    const answer = await fetch(`http://127.0.0.1:${port}/?code=4%2F0Ab-x&scope=drive`);
    assert.equal(answer.status, 200);
    assert.equal(answer.headers.get("content-type"), "text/plain; charset=UTF-8");
    assert.equal(await answer.text(), "Tarnix : connecté, vous pouvez fermer cet onglet.");
    assert.equal(await seen, "4%2F0Ab-x");
  });

  test("an edit made just before the program is told to end (as at logout) is kept", async () => {
    const added = await invoke(app.driver, "store_add", entry("Fin de session", -2));
    assert.ok(added.result, JSON.stringify(added));
    // The program is the driver's child; it is sent what a session sends at logout.
    const pid = Number(execFileSync("pgrep", ["-P", String(app.driverPid), "-f", binary], { encoding: "utf8" }).trim());
    process.kill(pid, "SIGTERM");
    const ended = () => !existsSync(`/proc/${pid}`) || readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1][0] === "Z";
    await waitFor("the program to end", ended, 5_000);
    await app.stop();
    app = await startApp(binary, home);
    await waitFor("the kept edit in the vault", () => descriptions(vault).includes("Fin de session"), 15_000);
    const listed = (await invoke(app.driver, "store_transactions", {})).result.map((t) => t.description);
    assert.ok(listed.includes("Fin de session"), listed.join(", "));
  });
});
