// What the window benchmarks share: the program started on a fresh home with a local vault holding
// a given ledger, and the figures each prints (every value, median and max, in milliseconds).
import { mkdirSync } from "node:fs";
import { join } from "node:path";
// The window tests' WebDriver client (tests/e2e holds the npm packages).
import webdriver from "../../tests/e2e/node_modules/selenium-webdriver/index.js";
import { invoke, startApp, waitFor } from "../../tests/e2e/harness.mjs";

const { By } = webdriver;

// Starts `binary` on `home`, opens a local vault in it, imports `ledger` (the import's JSON text)
// and waits until the frame shows and the sync writing the ledger into the vault has ended.
export async function startWithLedger(binary, home, ledger) {
  const app = await startApp(binary, home);
  try {
    const { driver } = app;
    await driver.manage().setTimeouts({ script: 120_000 });
    await waitFor("the store", async () => (await invoke(driver, "store_state", {})).result?.ready, 20_000);
    const vault = join(home, "Budget");
    mkdirSync(vault);
    await invoke(driver, "automation_pick_folder", { path: vault });
    const opened = await invoke(driver, "vault_open_local", {});
    if (opened.error) throw new Error(opened.error.message);
    const imported = await invoke(driver, "ledger_import_json", { text: ledger });
    if (imported.error) throw new Error(imported.error.message);
    await waitFor("the frame", () => driver.findElements(By.css(".side-tab")).then((l) => l.length), 30_000);
    await waitFor("the end of the sync", async () => !(await invoke(driver, "store_state", {})).result?.syncing, 120_000);
    return app;
  } catch (error) {
    await app.stop();
    throw error;
  }
}

export const median = (xs) => {
  const sorted = xs.filter((x) => x !== null).sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : null;
};

// Figures by name, in the order first noted; `null` stands for a measure that timed out.
export class Figures {
  values = new Map();
  note(what, ms) {
    this.values.set(what, [...(this.values.get(what) ?? []), ms]);
  }
  print(width) {
    for (const [what, values] of this.values) {
      const shown = values.map((v) => (v === null ? "-" : v.toFixed(1))).join(" ");
      const max = Math.max(...values.filter((v) => v !== null));
      console.log(`${what.padEnd(width)} median ${median(values)?.toFixed(1) ?? "-"}  max ${max.toFixed(1)}   [${shown}]`);
    }
  }
}
