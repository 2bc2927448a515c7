// Drives the real desktop binary through WebKitWebDriver for the window tests.
// Needs an X display (scripts/test.sh runs the tests under Xvfb) and the binary's test-only
// "--automation" switch. Only 127.0.0.1 is used: the driver listens there on a free port.
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import webdriver from "selenium-webdriver";
import http from "selenium-webdriver/http/index.js";

const driverBinary = process.env.WEBKIT_WEBDRIVER ?? "/usr/bin/WebKitWebDriver";

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
// A time limit that does not keep the process alive once the awaited work has finished.
export const limit = (ms) => new Promise((done) => setTimeout(done, ms).unref());

export function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

export async function waitFor(what, check, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

// Calls a bridge command from the page and reports {result} or {error} as the page saw it.
export async function invoke(driver, command, args) {
  return driver.executeAsyncScript(
    `const [command, args, done] = arguments;
     window.orvane.invoke(command, args).then(
       (result) => done({ result: result === undefined ? null : result }),
       (error) => done({ error }));`,
    command,
    args,
  );
}

// Starts WebKitWebDriver and a session of `binary` whose XDG folders live under `home` (so that
// two sessions with the same home see the same device data). `args` are given to the binary after
// "--automation"; `env` is added to the environment. Returns {driver, stop, log}.
export async function startApp(binary, home, { args = [], env: extraEnv = {} } = {}) {
  const port = await freePort();
  // The user's folders as GLib reads them: downloads land in <home>/downloads, not in the real home.
  mkdirSync(join(home, "config"), { recursive: true });
  writeFileSync(join(home, "config", "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="${join(home, "downloads")}"\n`);
  const env = {
    ...process.env,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_CONFIG_HOME: join(home, "config"),
    NO_AT_BRIDGE: "1",
    ...extraEnv,
  };
  // Its own process group: the driver, the binary it starts and WebKit's helper processes can
  // all be ended together, whatever state the session is left in.
  const driverProcess = spawn(driverBinary, [`--port=${port}`, "--host=127.0.0.1"], {
    env,
    detached: true,
    stdio: ["ignore", "pipe", "pipe"],
  });
  const app = { driver: null, log: "", driverPid: driverProcess.pid };
  driverProcess.stdout.on("data", (chunk) => (app.log += chunk));
  driverProcess.stderr.on("data", (chunk) => (app.log += chunk));

  app.stop = async () => {
    if (app.driver) await Promise.race([app.driver.quit().catch(() => {}), limit(10_000)]);
    const group = -driverProcess.pid;
    const signalGroup = (signal) => {
      try {
        process.kill(group, signal);
        return true;
      } catch {
        return false;  // the group is gone
      }
    };
    if (driverProcess.exitCode === null && driverProcess.signalCode === null) {
      const exited = new Promise((done) => driverProcess.once("exit", done));
      signalGroup("SIGTERM");
      await Promise.race([exited, limit(5_000)]);
    }
    signalGroup("SIGKILL");  // whatever of the group is left (WebKit's helpers)
    // Pipes still held by a leftover process must not keep this process alive.
    driverProcess.stdout.destroy();
    driverProcess.stderr.destroy();
  };

  try {
    const server = `http://127.0.0.1:${port}`;
    await waitFor("WebKitWebDriver", async () => (await fetch(`${server}/status`)).ok, 15_000);
    const capabilities = new webdriver.Capabilities({
      "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] },
    });
    app.driver = await webdriver.WebDriver.createSession(
      new http.Executor(new http.HttpClient(server)),
      capabilities,
    );
    await app.driver.manage().setTimeouts({ script: 15_000 });
    await waitFor(
      "the page and its bridge",
      () => app.driver.executeScript("return document.readyState === 'complete' && !!window.orvane;"),
      20_000,
    );
  } catch (error) {
    await app.stop();
    throw new Error(`${error.message}\n${app.log}`);
  }
  return app;
}
