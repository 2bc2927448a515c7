// Window test of a Drive vault when the window closes: the binary signs in and syncs against the
// fake Google service (50 ms added to every answer), an edit's sync is under way when the window
// closes, the process ends soon after, and the edit is in the vault after the next start.
//   node drive.test.mjs <path to orvane> <path to fake_google_server>
import { resolve } from "node:path";
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { invoke, waitFor } from "./harness.mjs";
import { appPid, driveWorld, entry, hasEnded, settledState } from "./services.mjs";

const binary = resolve(process.argv[2] ?? "");
const fakeProgram = resolve(process.argv[3] ?? "");

// How soon the process must end once its window closed, a Drive sync under way.
const kExitLimitMs = 2000;

describe("a Drive vault at 50 ms latency when the window closes during a sync", { timeout: 240_000 }, () => {
  let world;
  let app;

  before(async () => {
    assert.ok(process.env.DISPLAY, "no X display: run under xvfb-run (scripts/test.sh does)");
    // An open keyring: the refresh token lasts to the next start, which reopens the vault silently.
    world = await driveWorld(binary, fakeProgram, { unlocked: true, latencyMs: 50 });
  });

  after(async () => {
    if (app) await app.stop();
    if (process.exitCode && app) console.error(app.log);
    if (world) await world.stop();
  });

  test("the process ends within 2 s of the window closing while an edit syncs", async () => {
    app = await world.start();
    const { driver } = app;
    await settledState(driver, 10_000);
    assert.deepEqual(await invoke(driver, "drive_connect", {}), { result: null });
    assert.deepEqual(await invoke(driver, "drive_open_at", { folderId: world.folderId, name: "Budget" }), {
      result: null,
    });
    const state = (await invoke(driver, "store_state", {})).result;
    assert.equal(state.bound, true);
    assert.equal(state.coffreName, "Budget");
    assert.ok((await invoke(driver, "store_add", entry("Boulangerie", -4.2))).result);
    await waitFor("the first entry on Drive", async () => (await world.vaultDescriptions()).includes("Boulangerie"), 20_000);
    await waitFor("the sync to end", async () => !(await invoke(driver, "store_state", {})).result.syncing, 20_000);

    assert.ok((await invoke(driver, "store_add", entry("Pendant la synchro", -7))).result);
    // The change step (250 ms) starts the edit's sync: its first request reaches the fake, whose
    // every answer takes 50 ms, and the window closes right then.
    const before = await world.fake.command(["drive_requests"]);
    await waitFor("the edit's sync", async () => (await world.fake.command(["drive_requests"])) > before, 5_000);
    const pid = appPid(app, binary);
    assert.ok(pid, "the binary's process");
    const closing = Date.now();
    await driver.close();
    await waitFor("the process to end", () => hasEnded(pid), 10_000);
    const exitMs = Date.now() - closing;
    console.log(`process ended ${exitMs} ms after the window was asked to close`);
    assert.ok(exitMs <= kExitLimitMs, `ended after ${exitMs} ms`);
    assert.doesNotMatch(app.log, /AddressSanitizer|runtime error|panic/);
    await app.stop();
    app = null;
  });

  test("the edit is in the vault after the next start", async () => {
    app = await world.start();
    const state = await settledState(app.driver, 30_000);
    assert.equal(state.bound, true);
    assert.equal(state.coffreName, "Budget");
    assert.equal(state.reopenError, "");
    await waitFor("the edit on Drive", async () => (await world.vaultDescriptions()).includes("Pendant la synchro"), 20_000);
    assert.deepEqual((await world.vaultDescriptions()).sort(), ["Boulangerie", "Pendant la synchro"]);
    const listed = (await invoke(app.driver, "store_transactions", {})).result.map((t) => t.description);
    assert.deepEqual(listed.sort(), ["Boulangerie", "Pendant la synchro"]);
  });
});
