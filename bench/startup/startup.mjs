// Start-up of the desktop binary to the dashboard tab shown, with a 50 000-entry device cache and
// its local vault, beside the bare WebKitGTK start-up floor measured in the same run (a window
// loading one page from a private scheme and answering one bridge call); and the peak memory of
// the binary's process tree (the program and WebKit's processes). Prints figures; asserts nothing.
//   node bench/startup/startup.mjs <path to orvane> [runs]   (under an X display: xvfb-run)
// The page marks "frame:painted" once the frame is first painted; the start is the binary's own
// process start (from /proc, 10 ms steps). The program and the page also print the moments of
// their start (the program's main, its toolkit, its window, the page's files, views and marks):
// their medians are printed in order, to show where the time goes. The window tests' driver
// prepares the vault; the measured starts are the binary's own. The memory is sampled in starts of
// its own: reading a process's memory map takes that process's mapping lock, which would slow the
// very start being timed (the floor's times are taken without sampling too).
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { invoke, sleep, startApp, waitFor } from "../../tests/e2e/harness.mjs";
import { ledgerText } from "../support/ledger.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const binary = resolve(process.argv[2] ?? "build/host/orvane");
const runs = Number(process.argv[3] ?? 5);
const ENTRIES = Number(process.env.ORVANE_STARTUP_ENTRIES ?? 50_000);

// ---- the process tree and its memory, from /proc
const ticks = 100;  // USER_HZ on Linux
// The moment the machine booted, in milliseconds since the epoch. /proc/stat's "btime" is cut to
// the whole second, which would move every start earlier by up to a second (104 ms on the machine
// where this was seen); /proc/uptime counts from boot in hundredths, on the clock of the processes'
// start times.
const bootTime = Date.now() - Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]) * 1000;
function children(pid) {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
}
function tree(pid) {
  const out = [pid];
  for (const child of children(pid)) out.push(...tree(child));
  return out;
}
function rssKb(pid) {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);
  } catch {
    return 0;
  }
}
// Proportional set size: each shared page counted once across the processes that map it (the
// sum of RSS counts the toolkit's and WebKit's libraries once per process).
function pssKb(pid) {
  try {
    return Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))?.[1] ?? 0);
  } catch {
    return 0;
  }
}
// Samples the memory of the tree under `root()` (null until it exists) every 20 ms until stopped:
// the peak of the sum of RSS with its parts, and the peak of the sum of PSS.
function sampleTree(root) {
  const peak = { rssKb: 0, pssKb: 0, parts: [] };
  let sampling = true;
  const done = (async () => {
    let pid = null;
    while (sampling) {
      pid ??= root();
      if (pid) {
        const pids = tree(pid);
        const sizes = pids.map((p) => [comm(p), rssKb(p)]);
        const rss = sizes.reduce((sum, [, kb]) => sum + kb, 0);
        if (rss > peak.rssKb) {
          peak.rssKb = rss;
          peak.parts = sizes;
        }
        peak.pssKb = Math.max(peak.pssKb, pids.reduce((sum, p) => sum + pssKb(p), 0));
      }
      await sleep(20);
    }
  })();
  return async () => {
    sampling = false;
    await done;
    return peak;
  };
}

function startEpochMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return bootTime + (Number(fields[19]) / ticks) * 1000;
}
function comm(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
}

// ---- the floor
function floor() {
  const candidates = [
    process.env.ORVANE_WEBKIT_FLOOR,
    resolve(here, "../../../shared/tools/webkit-floor/measure.sh"),
    "/work/shared/tools/webkit-floor/measure.sh",
  ].filter(Boolean);
  const script = candidates.find((p) => existsSync(p));
  if (!script) return null;
  const text = execFileSync("bash", [script], { encoding: "utf8", env: { ...process.env, TMPDIR: tmpdir() } });
  return [...text.matchAll(/([\d.]+) s (\d+) KB/g)].map((m) => ({ seconds: Number(m[1]), kb: Number(m[2]) }));
}

// The floor's process tree memory, sampled as ours is (measure.sh reports the RSS of the window's
// process alone): the binary measure.sh built, run `runs` times.
async function floorMemory(runs) {
  const hello = join(tmpdir(), "webkit-floor", "hello");
  if (!existsSync(hello)) return null;
  const peaks = [];
  for (let i = 0; i < runs; i++) {
    const child = spawn(hello, [], { stdio: "ignore" });
    const stop = sampleTree(() => child.pid);
    await new Promise((done) => child.once("exit", done));
    peaks.push(await stop());
  }
  return peaks;
}

// ---- the data: a local vault and the device cache with ENTRIES entries
function monthsFrom2015(i) {
  const cycle = i % 120;
  return `${2015 + Math.floor(cycle / 12)}-${String((cycle % 12) + 1).padStart(2, "0")}-${String((i % 26) + 1).padStart(2, "0")}`;
}

async function prepare(home, vault) {
  const app = await startApp(binary, home);
  try {
    const { driver } = app;
    await waitFor("the store", async () => (await invoke(driver, "store_state", {})).result?.ready, 20_000);
    await invoke(driver, "automation_pick_folder", { path: vault });
    const opened = await invoke(driver, "vault_open_local", {});
    if (opened.error) throw new Error(opened.error.message);
    const imported = await invoke(driver, "ledger_import_json", { text: ledgerText(ENTRIES, monthsFrom2015) });
    if (imported.error) throw new Error(imported.error.message);
    await sleep(500);
    await invoke(driver, "vault_sync_now", {});
    await waitFor("the vault's cycle files", () => readdirSync(join(vault, "cycles")).length >= 100, 60_000);
    await driver.close();
    await sleep(2000);
  } finally {
    await app.stop();
  }
}

// One start: from the binary's process start to the frame painted on the dashboard tab. The
// binary is started directly, as the floor is, in the same environment (the window tests' driver
// would add its own session's set-up); with "--report-startup" it prints the moment the page's
// frame was painted ("frame:painted", which needs the vault open on the dashboard).
async function measure(home, sampled) {
  const child = spawn(binary, ["--report-startup"], {
    env: { ...process.env, XDG_DATA_HOME: join(home, "data"), XDG_CACHE_HOME: join(home, "cache"),
      XDG_CONFIG_HOME: join(home, "config") },
    detached: true,
    stdio: ["ignore", "pipe", "ignore"],
  });
  const stop = sampled ? sampleTree(() => child.pid) : async () => ({ rssKb: 0, pssKb: 0, parts: [] });
  try {
    let output = "";
    const painted = await new Promise((done, fail) => {
      const timer = setTimeout(() => fail(new Error("the frame was not painted within 60 s")), 60_000);
      child.stdout.on("data", (chunk) => {
        output += chunk;
        const m = /frame painted at ([\d.]+)/.exec(output);
        if (m) {
          clearTimeout(timer);
          done(Number(m[1]));
        }
      });
      child.once("exit", () => fail(new Error(`the program ended before its frame was painted: ${output}`)));
    });
    const started = startEpochMs(child.pid);
    const startup = (painted - started) / 1000;
    // The moments of the start the program printed before the frame ("step <name> at <ms>").
    const steps = {};
    for (const [, name, at] of output.matchAll(/^step (.+) at ([\d.]+)$/gm)) steps[name] = Number(at) - started;
    await sleep(2000);  // memory after the start: the cache and the first sync
    const peak = await stop();
    return { startup, steps, peakKb: peak.rssKb, pssKb: peak.pssKb, peakParts: peak.parts };
  } finally {
    await stop();
    const exited = new Promise((done) => child.once("exit", done));
    try {
      process.kill(-child.pid, "SIGTERM");
      await Promise.race([exited, sleep(5000)]);
      process.kill(-child.pid, "SIGKILL");
    } catch {
      // the group is gone
    }
  }
}

// ORVANE_STARTUP_HOME keeps the prepared home between runs (prepared when it has no vault yet);
// ORVANE_STARTUP_FLOOR=0 skips the floor (for quick comparisons of the program alone).
// A desktop session has its session bus. Without one (a bare X server), GLib starts a bus of its
// own at each start ("dbus-launch --autolaunch"), which costs a quarter of a second; the floor's
// script keeps the one its first, uncounted run started, while each of our runs ends its process
// group and that bus with it. So both run on one session bus started here, as on a desktop.
let sessionBus = null;
if (!process.env.DBUS_SESSION_BUS_ADDRESS) {
  try {
    const [address, pid] = execFileSync("dbus-daemon", ["--session", "--fork", "--print-address=1", "--print-pid=1"], {
      encoding: "utf8",
    }).trim().split("\n");
    process.env.DBUS_SESSION_BUS_ADDRESS = address;
    sessionBus = Number(pid);
  } catch {
    console.log("no session bus could be started: each start launches its own");
  }
}

const keptHome = process.env.ORVANE_STARTUP_HOME;
const home = keptHome ? resolve(keptHome) : mkdtempSync(join(tmpdir(), "orvane-startup-"));
try {
  const vault = join(home, "Budget");
  if (!existsSync(join(vault, "cycles"))) {
    mkdirSync(vault, { recursive: true });
    await prepare(home, vault);
  }
  const floorRuns = process.env.ORVANE_STARTUP_FLOOR === "0" ? null : floor();
  const results = [];
  for (let i = 0; i < runs; i++) results.push(await measure(home, false));
  const sampled = [];
  for (let i = 0; i < 3; i++) sampled.push(await measure(home, true));
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  console.log(`entries in the cache and the vault: ${ENTRIES}`);
  if (floorRuns) {
    console.log(`floor (bare WebKitGTK): ${floorRuns.map((r) => r.seconds.toFixed(2)).join(" ")} s; ` +
      `median ${median(floorRuns.map((r) => r.seconds)).toFixed(2)} s; max RSS ${Math.max(...floorRuns.map((r) => r.kb))} KB`);
  } else {
    console.log("floor: not measured (measure.sh not found, or ORVANE_STARTUP_FLOOR=0)");
  }
  console.log(`orvane to the dashboard painted: ${results.map((r) => r.startup.toFixed(2)).join(" ")} s; ` +
    `median ${median(results.map((r) => r.startup)).toFixed(2)} s`);
  // Where the start goes: each moment's median since the process started, in their order.
  const names = [...new Set(results.flatMap((r) => Object.keys(r.steps)))];
  const moments = names.map((name) => [name, median(results.map((r) => r.steps[name]).filter((x) => x !== undefined))]);
  moments.sort((a, b) => a[1] - b[1]);
  for (const [name, ms] of moments) console.log(`  ${String(Math.round(ms)).padStart(6)} ms  ${name}`);
  console.log(`orvane peak memory of the process tree (${sampled.length} starts of its own, sampled every 20 ms): ` +
    `${sampled.map((r) => Math.round(r.peakKb / 1024)).join(" ")} MB; ` +
    `max ${Math.round(Math.max(...sampled.map((r) => r.peakKb)) / 1024)} MB`);
  // Who holds the memory at the peak of the largest run, process by process.
  const largest = sampled.reduce((a, b) => (b.peakKb > a.peakKb ? b : a));
  console.log(`  at that peak: ${largest.peakParts.map(([name, kb]) => `${name} ${Math.round(kb / 1024)} MB`).join(", ")}`);
  console.log(`orvane peak PSS of the process tree: ${sampled.map((r) => Math.round(r.pssKb / 1024)).join(" ")} MB; ` +
    `max ${Math.round(Math.max(...sampled.map((r) => r.pssKb)) / 1024)} MB`);
  console.log(`  (those starts, sampled: ${sampled.map((r) => r.startup.toFixed(2)).join(" ")} s)`);
  const floorPeaks = floorRuns ? await floorMemory(3) : null;
  if (floorPeaks) {
    console.log(`floor's process tree, same sampling: peak RSS sum ${floorPeaks.map((p) => Math.round(p.rssKb / 1024)).join(" ")} MB, ` +
      `peak PSS sum ${floorPeaks.map((p) => Math.round(p.pssKb / 1024)).join(" ")} MB`);
  }
  if (floorRuns) {
    const ratio = median(results.map((r) => r.startup)) / median(floorRuns.map((r) => r.seconds));
    console.log(`ratio to the floor (medians): ${ratio.toFixed(2)} (target at most 1.2); peak target 250 MB`);
  }
} finally {
  if (!keptHome) rmSync(home, { recursive: true, force: true });
  if (sessionBus) process.kill(sessionBus);
}
