// React's scheduler hands its work on through a MessageChannel, and WebKit carries every
// MessagePort message through its network process: two round trips for each render, a few
// times a second while a card's timer runs. When the page offers setImmediate the scheduler
// takes that instead; this one posts to the window itself, which stays inside the page.
// Imported before anything that loads React's scheduler.
const tag = "orvi-immediate";
const due: Array<() => void> = [];

if (typeof globalThis.setImmediate !== "function" && typeof window !== "undefined") {
  window.addEventListener("message", (event) => {
    if (event.source !== window || event.data !== tag) return;
    event.stopImmediatePropagation();
    due.shift()?.();
  });
  Object.assign(globalThis, {
    setImmediate(run: () => void) {
      due.push(run);
      window.postMessage(tag, "*");
    },
  });
}
