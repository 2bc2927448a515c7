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
export function markAfterPaint(name: string, detail?: unknown) {
  requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      mark(name, detail);
    };
    channel.port2.postMessage(null);
  });
}

/** Marks `name` once the component's first render is painted. */
export function usePaintedMark(name: string) {
  useLayoutEffect(() => markAfterPaint(name), [name]);
}
