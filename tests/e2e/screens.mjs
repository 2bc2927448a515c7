// What the screens' window tests share: finding elements by text, the two layouts, and the
// screenshots of every screen and state visited, in both themes and both layouts, saved as
// build/screens/<screen>-<state>-<theme>-<layout>.png for a person to look at.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import webdriver from "selenium-webdriver";
import { invoke, sleep, waitFor } from "./harness.mjs";

const { By } = webdriver;

export const LAYOUTS = { wide: [1080, 720], narrow: [600, 760] };

// The folder of the screenshots: build/screens beside the binary's build folder.
export function screensFolder(binary) {
  const folder = process.env.ORVANE_SCREENS_DIR ?? resolve(dirname(binary), "..", "screens");
  mkdirSync(folder, { recursive: true });
  return folder;
}

// Sets the window's inner size (the page's viewport) to `layout`.
export async function setLayout(driver, layout) {
  const [width, height] = LAYOUTS[layout];
  for (let i = 0; i < 3; i++) {
    const [innerW, innerH] = await driver.executeScript("return [innerWidth, innerHeight];");
    if (innerW === width && innerH === height) break;
    const rect = await driver.manage().window().getRect();
    await driver.manage().window().setRect({
      width: rect.width + (width - innerW),
      height: rect.height + (height - innerH),
    });
    await sleep(150);
  }
  await waitFor(`the ${layout} layout`, () => driver.executeScript(`return innerWidth === ${width};`), 5_000);
}

// Shows `theme` through the shell's own intent (stored, as the toggle does) and waits for the page
// to follow.
export async function showTheme(driver, theme) {
  await invoke(driver, "shell.set_theme", { theme });
  await waitFor(
    `the ${theme} theme`,
    () => driver.executeScript(`return document.documentElement.dataset.theme === arguments[0];`, theme),
    5_000,
  );
}

// Two animation frames: what was just changed is painted.
export async function settle(driver) {
  await driver.executeAsyncScript(
    `const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));`,
  );
  await sleep(120);
}

// The window as a PNG (base64). WebKit answers WebDriver's screenshot after the page's next
// painting, and a page drawn without the GL compositor (as on a machine without a GPU) paints only
// when something changes: a transparent pixel changes its colour at every frame while the
// screenshot is taken, so painting goes on without changing what is shown.
export async function screenshot(driver) {
  await driver.executeScript(`
    const pixel = document.createElement("div");
    pixel.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647";
    document.documentElement.appendChild(pixel);
    let frame = 0;
    let running = true;
    const tick = () => {
      if (!running) return;
      pixel.style.background = frame++ % 2 ? "rgba(0, 0, 0, 0)" : "rgba(0, 0, 1, 0)";
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    window.__orvaneShotDone = () => { running = false; pixel.remove(); };`);
  try {
    return await driver.takeScreenshot();
  } finally {
    await driver.executeScript("window.__orvaneShotDone?.();");
  }
}

// Saves the screen as it is now in both themes and both layouts; leaves the window in the wide
// layout and the theme it found (stored again).
export async function shootAll(driver, folder, screen, state) {
  const theme = await driver.executeScript("return document.documentElement.dataset.theme || 'dark';");
  for (const layout of ["wide", "narrow"]) {
    await setLayout(driver, layout);
    for (const shown of ["dark", "light"]) {
      await showTheme(driver, shown);
      await settle(driver);
      const png = await screenshot(driver);
      writeFileSync(join(folder, `${screen}-${state}-${shown}-${layout}.png`), Buffer.from(png, "base64"));
    }
  }
  await showTheme(driver, theme);
  await setLayout(driver, "wide");
}

// The text of an element (its textContent, as written, before any text-transform). WebDriver's own
// getText reads "" for text in a box that clips its overflow with an ellipsis, which the page uses
// for names that may be long.
export async function textOf(driver, element) {
  return driver.executeScript("return arguments[0].textContent.trim();", element);
}

// The first element matching `css` whose text contains `text`, waited for.
export async function findByText(driver, css, text, timeoutMs = 10_000) {
  return waitFor(
    `${css} with "${text}"`,
    async () => {
      for (const element of await driver.findElements(By.css(css))) {
        if ((await textOf(driver, element)).includes(text)) return element;
      }
      return null;
    },
    timeoutMs,
  );
}

// Waits until the window shows `screen` (the data-screen of the content: loading, chooser, drive,
// or a tab id).
export async function waitForScreen(driver, screen, timeoutMs = 15_000) {
  return waitFor(
    `the screen ${screen}`,
    async () => (await driver.findElements(By.css(`[data-screen="${screen}"]`))).length > 0,
    timeoutMs,
  );
}

// The page's performance marks of what it showed ("content:<content>" with its text as detail).
export async function shownContents(driver) {
  return driver.executeScript(
    `return performance.getEntriesByType("mark").filter((m) => m.name.startsWith("content:"))
       .map((m) => ({ name: m.name, detail: m.detail }));`,
  );
}
