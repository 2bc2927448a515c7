// Window test of "Connecter Drive" when the secret service never answers: a private D-Bus session
// whose gnome-keyring asks, in a prompt nobody answers, for a keyring to keep the refresh token
// in. Each run restarts the binary, connects Drive (the save waits out the secret service's time
// limit, then keeps the token in memory) and syncs at once; the program must stay up and end
// cleanly, run after run.
//   node keyring.test.mjs <path to orvane> <path to fake_google_server>
import { resolve } from "node:path";
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { invoke, waitFor } from "./harness.mjs";
import { appPid, driveWorld, entry, hasEnded, settledState } from "./services.mjs";

const binary = resolve(process.argv[2] ?? "");
const fakeProgram = resolve(process.argv[3] ?? "");
const kRuns = 5;
// The secret service's time limit of one call (SecretCredentialStore).
const kSecretLimitMs = 10_000;

describe("Connecter Drive with a keyring prompt nobody answers, then a sync, run after run", { timeout: 600_000 }, () => {
  let world;
  let app;

  before(async () => {
    assert.ok(process.env.DISPLAY, "no X display: run under xvfb-run (scripts/test.sh does)");
    world = await driveWorld(binary, fakeProgram, { unlocked: false });
  });

  after(async () => {
    if (app) await app.stop();
    if (process.exitCode && app) console.error(app.log);
    if (world) await world.stop();
  });

  for (let run = 1; run <= kRuns; run++) {
    test(`run ${run}: restart, connect past the secret service's time limit, sync`, async () => {
      app = await world.start();
      const { driver } = app;
      await settledState(driver, 30_000);

      const connecting = Date.now();
      assert.deepEqual(await invoke(driver, "drive_connect", {}), { result: null });
      const waited = Date.now() - connecting;
      console.log(`run ${run}: Connecter Drive answered after ${waited} ms`);
      // The sequence under test: the token's save waited out the time limit.
      assert.ok(waited >= kSecretLimitMs - 500, `the secret service answered after ${waited} ms`);

      // The next sync, right away: binding the vault the first time, a retry of the reopen after.
      const synced =
        run === 1
          ? await invoke(driver, "drive_open_at", { folderId: world.folderId, name: "Budget" })
          : await invoke(driver, "vault_refresh", {});
      assert.deepEqual(synced, { result: null });
      assert.ok((await invoke(driver, "store_add", entry(`Essai ${run}`))).result);
      assert.deepEqual(await invoke(driver, "vault_sync_now", {}), { result: null });
      assert.ok((await world.vaultDescriptions()).includes(`Essai ${run}`));

      // Still up, and it ends cleanly once its window closes.
      assert.equal((await invoke(driver, "app_info", {})).result?.name, "Orvane");
      const pid = appPid(app, binary);
      assert.ok(pid, "the binary's process");
      await driver.close();
      await waitFor("the process to end", () => hasEnded(pid), 10_000);
      assert.doesNotMatch(app.log, /panic|AddressSanitizer|runtime error|Trace\/breakpoint|Segmentation/);
      await app.stop();
      app = null;
    });
  }
});
