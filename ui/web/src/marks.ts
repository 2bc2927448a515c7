// Performance marks of what the page showed and when: "content:<content>" each time the window's
// content changes (its text as detail), "theme:start" with the theme found at start (set by the
// host before any script of the page), and "frame:painted" once the frame is first painted. The
// window tests and the start-up benchmark read them.
import { useEffect } from "preact/hooks";

export function mark(name: string, detail?: unknown) {
  try {
    performance.mark(name, { detail });
  } catch {
    // marks are a help for tests and measures, never a reason to fail
  }
}

/** Marks `name` once the component's first render is painted. */
export function usePaintedMark(name: string) {
  useEffect(() => {
    requestAnimationFrame(() => requestAnimationFrame(() => mark(name)));
  }, [name]);
}
