// Performance marks of what the page showed and when: "content:<content>" each time the window's
// content changes (its text as detail), "theme:start" with the theme found at start (set by the
// host before any script of the page), and "frame:painted" once the frame is first painted. The
// window tests and the benchmarks read them.
import { useLayoutEffect } from "preact/hooks";

export function mark(name: string, detail?: unknown) {
  try {
    performance.mark(name, { detail });
  } catch {
    // marks are a help for tests and measures, never a reason to fail
  }
}

/**
 * Marks `name` just after the next frame is painted: called once the change is in the page, the
 * animation frame that paints it posts a task, which runs when that frame's painting is done.
 */
export function markAfterPaint(name: string, detail?: unknown, then?: (at: number) => void) {
  requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      mark(name, detail);
      then?.(performance.timeOrigin + performance.now());
    };
    channel.port2.postMessage(null);
  });
}

/**
 * The page's moments so far, in milliseconds since the epoch: its document answered and read, each
 * of its files received, and its marks (the first of each name). The start-up benchmark prints them.
 */
export function startSteps(): Record<string, number> {
  const origin = performance.timeOrigin;
  const steps: Record<string, number> = {};
  const navigation = performance.getEntriesByType("navigation")[0] as PerformanceNavigationTiming | undefined;
  if (navigation) {
    steps["page:document received"] = origin + navigation.responseEnd;
    steps["page:document read"] = origin + navigation.domInteractive;
  }
  for (const file of performance.getEntriesByType("resource") as PerformanceResourceTiming[]) {
    steps[`page:${file.name.slice(file.name.lastIndexOf("/") + 1)} received`] = origin + file.responseEnd;
  }
  for (const m of performance.getEntriesByType("mark")) steps[m.name] ??= origin + m.startTime;
  return steps;
}

/**
 * Marks `name` once the component's first render is painted; `then` gets that moment in
 * milliseconds since the epoch.
 */
export function usePaintedMark(name: string, then?: (at: number) => void) {
  useLayoutEffect(() => markAfterPaint(name, undefined, then), [name]);
}
