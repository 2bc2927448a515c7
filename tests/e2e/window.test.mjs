// Window tests of the real desktop binary, driven through WebKitWebDriver.
//   node window.test.mjs <path to orvane>
// Needs an X display (scripts/test.sh runs the tests under Xvfb) and the binary's test-only
// "--automation" switch. Only 127.0.0.1 is used: the driver listens there on a free port.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { invoke, sleep, startApp, waitFor } from "./harness.mjs";

const binary = resolve(process.argv[2] ?? process.env.ORVANE_BINARY ?? "");

const innerSize = (driver) => driver.executeScript("return [window.innerWidth, window.innerHeight];");

describe("the window of the desktop binary", { timeout: 120_000 }, () => {
  let app;
  let driver;
  let home;

  before(async () => {
    assert.ok(process.env.DISPLAY, "no X display: run under xvfb-run (scripts/test.sh does)");
    home = mkdtempSync(join(tmpdir(), "orvane-e2e-"));
    app = await startApp(binary, home);
    driver = app.driver;
  });

  after(async () => {
    if (app) await app.stop();
    if (home) rmSync(home, { recursive: true, force: true });
    if (process.exitCode && app) console.error(app.log);
  });

  test("opens at 1080 × 720 on the start page of the private scheme", async () => {
    assert.deepEqual(await innerSize(driver), [1080, 720]);
    const url = await driver.getCurrentUrl();
    assert.match(url, /^orvane:\/\/app\//);
    assert.equal(await driver.getTitle(), "Orvane");
    const brand = await waitFor(
      "the product name in the vault chooser",
      async () => (await driver.findElements(webdriver.By.css(".brand-name")))[0],
      10_000,
    );
    assert.equal(await driver.executeScript("return arguments[0].textContent;", brand), "Orvane");
    // The page's background is the dark theme's `bg` colour role (the stored default).
    const [background, expected] = await driver.executeScript(`
      const probe = document.createElement("div");
      probe.style.background = "oklch(17.6% 0.008 55)";
      document.body.append(probe);
      const colours = [getComputedStyle(document.body).backgroundColor, getComputedStyle(probe).backgroundColor];
      probe.remove();
      return colours;`);
    assert.equal(background, expected);
  });

  test("a bridge command round-trips", async () => {
    assert.deepEqual(await invoke(driver, "app_info", {}), {
      result: { name: "Orvane", version: "0.0.0-beta20", identifier: "io.orvane.app" },
    });
  });

  test("an unknown command is refused with an error", async () => {
    assert.deepEqual(await invoke(driver, "fs_read_binary", { path: "/etc/passwd" }), {
      error: { message: "Commande inconnue : fs_read_binary" },
    });
  });

  test("the URL opener refuses a file: URL", async () => {
    assert.deepEqual(await invoke(driver, "open_url", { url: "file:///etc/passwd" }), {
      error: {
        message: "Adresse refusée : seules les adresses mailto:, tel:, http:// et https:// peuvent être ouvertes.",
      },
    });
  });

  test("a malformed message gets an error, not silence", async () => {
    const answer = await driver.executeAsyncScript(
      `const done = arguments[0];
       window.webkit.messageHandlers.orvane.postMessage("{not json").then(
         (text) => done(JSON.parse(text)), (error) => done({ rejected: String(error) }));`,
    );
    assert.equal(answer.ok, false);
    assert.match(answer.error.message, /^Message invalide/);
  });

  test("host events reach the page's listeners with their JSON payload intact", async () => {
    const tricky = { texte: "</script><b>\"'\\`${x}\u2028", n: -0.5, liste: [null, true] };
    const seen = await driver.executeAsyncScript(
      `const [payload, done] = arguments;
       const seen = [];
       const id = window.orvane.listen("essai", (event) => seen.push(event));
       window.orvane.invoke("automation_emit", { name: "essai", payload })
         .then(() => window.orvane.invoke("automation_emit", { name: "autre", payload: 1 }))
         .then(() => { window.orvane.unlisten("essai", id); })
         .then(() => window.orvane.invoke("automation_emit", { name: "essai", payload: "après" }))
         .then(() => setTimeout(() => done(seen), 300), (error) => done({ error }));`,
      tricky,
    );
    assert.equal(seen.length, 1, JSON.stringify(seen));
    assert.equal(seen[0].event, "essai");
    assert.deepEqual(seen[0].payload, tricky);
  });

  test("files are served with their media type, no CSP, and unknown pages fall back to index.html", async () => {
    const served = await driver.executeAsyncScript(
      `const done = arguments[0];
       const describe = async (path) => {
         const response = await fetch(path);
         const body = await response.text();
         return { status: response.status, type: response.headers.get("content-type"),
                  csp: response.headers.get("content-security-policy"), isStartPage: body.includes('<div id="app">') };
       };
       Promise.all(["/assets/app.js", "/assets/app.css", "/", "/nowhere/at/all"].map(describe))
         .then(done, (error) => done({ error: String(error) }));`,
    );
    assert.deepEqual(served, [
      { status: 200, type: "text/javascript", csp: null, isStartPage: false },
      { status: 200, type: "text/css", csp: null, isStartPage: false },
      { status: 200, type: "text/html", csp: null, isStartPage: true },
      { status: 200, type: "text/html", csp: null, isStartPage: true },
    ]);
  });

  test("the view does not navigate away from the private scheme", async () => {
    const before = await driver.getCurrentUrl();
    for (const target of ["about:blank", "file:///etc/hostname", "data:text/html,<p>ailleurs</p>"]) {
      await driver.executeScript("window.location.href = arguments[0];", target);
      await sleep(500);
      assert.equal(await driver.getCurrentUrl(), before, target);
      assert.equal(await driver.executeScript("return typeof window.orvane;"), "object");
    }
  });

  test("a frame cannot load a page of another origin into the view", async () => {
    const frame = await driver.executeAsyncScript(
      `const done = arguments[0];
       const frame = document.createElement("iframe");
       frame.src = "data:text/html,<p id=ailleurs>ailleurs</p>";
       document.body.append(frame);
       setTimeout(() => {
         const doc = frame.contentDocument;
         done({ readable: doc !== null, url: doc && doc.URL, foreign: !!(doc && doc.getElementById("ailleurs")) });
         frame.remove();
       }, 700);`,
    );
    // A data: page would be opaque to us (no contentDocument); the frame stays on about:blank.
    assert.deepEqual(frame, { readable: true, url: "about:blank", foreign: false });
  });

  test("resizes, but never below 420 × 600", async () => {
    await driver.manage().window().setRect({ width: 900, height: 700 });
    await waitFor("the 900 × 700 resize", async () => (await innerSize(driver)).join() === "900,700", 5_000);

    await driver.manage().window().setRect({ width: 200, height: 150 });
    // The window settles at its minimum; a window that obeyed would settle at 200 × 150 instead.
    let size;
    await waitFor("the shrink to settle", async () => {
      const now = (await innerSize(driver)).join();
      const settled = now === size && now !== "900,700";
      size = now;
      return settled;
    }, 5_000).catch(() => {});
    await sleep(300);
    assert.deepEqual(await innerSize(driver), [420, 600]);
    const rect = await driver.manage().window().getRect();
    assert.ok(rect.width >= 420 && rect.height >= 600, JSON.stringify(rect));
  });
});
