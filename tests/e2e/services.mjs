// What the Drive window tests run beside the binary: the fake Google service (the C++ program
// fake_google_server), a private D-Bus session with its own secret service, and a look at the
// binary's process.
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { invoke, limit, startApp, waitFor } from "./harness.mjs";

// Starts `program` and resolves with its first line of standard output.
function firstLine(child, what) {
  return new Promise((done, fail) => {
    const lines = createInterface({ input: child.stdout });
    lines.once("line", (line) => done({ line, lines }));
    child.once("exit", (code) => fail(new Error(`${what} ended (${code}) before it started`)));
  });
}

// The fake Google service: {url, command([verb, ...args]) → its JSON answer, stop()}.
export async function startFakeGoogle(program, { latencyMs = 0 } = {}) {
  const child = spawn(program, ["--latency-ms", String(latencyMs)], { stdio: ["pipe", "pipe", "inherit"] });
  const { line: url, lines } = await firstLine(child, "fake_google_server");
  const waiting = [];
  lines.on("line", (answer) => waiting.shift()?.(JSON.parse(answer)));
  return {
    url,
    command: (words) =>
      new Promise((done) => {
        waiting.push(done);
        child.stdin.write(`${JSON.stringify(words)}\n`);
      }),
    stop: async () => {
      const exited = new Promise((done) => child.once("exit", done));
      child.stdin.end();
      await Promise.race([exited, limit(5_000)]);
      child.kill("SIGKILL");
    },
  };
}

// A D-Bus session bus of its own with gnome-keyring's secret service on it, keeping its keyrings
// under `home`. `unlocked`: a "login" keyring exists and is open, so secrets are saved without a
// prompt; otherwise the first save asks (through a prompt window on the X display that nobody
// answers) for a keyring to be created. Returns {env, stop}.
export async function startSecretService(home, { unlocked }) {
  const dataHome = join(home, "data");
  const runtimeDir = join(home, "run");
  mkdirSync(dataHome, { recursive: true });
  mkdirSync(runtimeDir, { recursive: true, mode: 0o700 });
  // A fixed address, known to the services the bus starts on demand (the keyring's prompt window).
  const address = `unix:path=${join(runtimeDir, "bus")}`;
  const env = { DBUS_SESSION_BUS_ADDRESS: address, XDG_DATA_HOME: dataHome, XDG_RUNTIME_DIR: runtimeDir };
  const bus = spawn("dbus-daemon", ["--session", "--nofork", `--address=${address}`, "--print-address=1"], {
    stdio: ["ignore", "pipe", "inherit"],
    env: { ...process.env, ...env },
  });
  await firstLine(bus, "dbus-daemon");
  const keyringArgs = ["--foreground", "--components=secrets"];
  if (unlocked) keyringArgs.push("--unlock");
  const keyring = spawn("gnome-keyring-daemon", keyringArgs, {
    stdio: ["pipe", "ignore", "inherit"],
    env: { ...process.env, ...env },
  });
  // With --unlock it reads the password of the login keyring, which it creates (an empty
  // password creates none).
  keyring.stdin.end(unlocked ? "orvane" : "");
  const stop = async () => {
    for (const child of [keyring, bus]) {
      if (child.exitCode !== null || child.signalCode !== null) continue;
      const exited = new Promise((done) => child.once("exit", done));
      child.kill("SIGTERM");
      await Promise.race([exited, limit(3_000)]);
      child.kill("SIGKILL");
    }
  };
  const owned = () =>
    execFileSync(
      "gdbus",
      ["call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
       "--method", "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.secrets"],
      { env: { ...process.env, ...env }, encoding: "utf8" },
    ).includes("true");
  try {
    await waitFor("the secret service on the private bus", owned, 10_000);
  } catch (error) {
    await stop();
    throw error;
  }
  return { env, stop };
}

// The pid of the process running `binary` that WebKitWebDriver started for `app`, or null.
export function appPid(app, binary) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const status = readFileSync(join("/proc", entry, "status"), "utf8");
      const parent = Number(/^PPid:\s+(\d+)/m.exec(status)?.[1]);
      if (parent === app.driverPid && readlinkSync(join("/proc", entry, "exe")) === binary) return Number(entry);
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return null;
}

// Whether `pid` has ended (gone, or a zombie its parent has not reaped yet).
export function hasEnded(pid) {
  try {
    return /^State:\s+Z/m.test(readFileSync(`/proc/${pid}/status`, "utf8"));
  } catch {
    return true;
  }
}

// An entry of March 2025 as the page adds it.
export const entry = (description, montant = -1) => ({
  date: "2025-03-01",
  description,
  montant,
  panier: "Besoin",
  sousCategorie: "Alimentation",
});

// The state once the store has started and any reopen has ended.
export const settledState = (driver, timeoutMs) =>
  waitFor(
    "the store to settle",
    async () => {
      const s = (await invoke(driver, "store_state", {})).result;
      return s?.ready && !s.reopening ? s : null;
    },
    timeoutMs,
  );

// What a Drive window test runs beside the binary, under a home of its own: the secret service,
// the fake Google service with a folder "Budget" at the Drive's root. start() starts the binary
// against them; stop() ends everything and removes the home.
export async function driveWorld(binary, fakeProgram, { unlocked, latencyMs = 0 }) {
  const world = { home: mkdtempSync(join(tmpdir(), "orvane-e2e-drive-")) };
  world.secrets = await startSecretService(world.home, { unlocked });
  world.fake = await startFakeGoogle(fakeProgram, { latencyMs });
  world.folderId = await world.fake.command(["folder", "root", "Budget"]);
  // The descriptions in the vault's March cycle file on the fake Drive.
  world.vaultDescriptions = async () => {
    const text = await world.fake.command(["read", world.folderId, "cycles/2025-03.json"]);
    return text === null ? [] : JSON.parse(text).map((t) => t.description);
  };
  world.start = () =>
    startApp(binary, world.home, { args: [`--automation-google=${world.fake.url}`], env: world.secrets.env });
  world.stop = async () => {
    await world.fake.stop();
    await world.secrets.stop();
    rmSync(world.home, { recursive: true, force: true });
  };
  return world;
}
