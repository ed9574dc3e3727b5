// Undo and redo in every text field, each field with a history of its own, as a GTK entry has.
// WebKit's own history is one for the whole page (an undo in one field took back typing in
// another) and nothing in WebKitGTK binds the keys to it; a value set from outside the field
// (a store rewrite, a row that moved up) would leave it pointing at text that is gone.

type Selection = readonly [number, number] | null;

interface State {
  value: string;
  selection: Selection;
}

interface History {
  states: State[];
  index: number;
  /** What the edit under way does: extends the last step or makes a new one. */
  pending: "extend" | "push" | null;
  /** The kind of the last step, while more of the same may join it. */
  run: string | null;
  lastData: string;
}

// Steps kept per field; the oldest go first.
const limit = 200;
// Not passwords: a toolkit keeps no history of hidden text.
const textTypes = new Set(["text", "search", "url", "tel", "email", "number"]);

export type TextField = HTMLInputElement | HTMLTextAreaElement;

export function isTextField(target: EventTarget | null): target is TextField {
  if (target instanceof HTMLTextAreaElement) return !target.readOnly;
  return target instanceof HTMLInputElement && textTypes.has(target.type) && !target.readOnly;
}

const selectionOf = (field: TextField): Selection => {
  try {
    const { selectionStart: start, selectionEnd: end } = field;
    return start === null || end === null ? null : [start, end];
  } catch {
    return null;
  }
};

const stateOf = (field: TextField): State => ({
  value: field.value,
  selection: selectionOf(field),
});

/** The undo or redo a key asks for, else null (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y; any layout). */
export function historyKey(event: KeyboardEvent): "undo" | "redo" | null {
  if (!event.ctrlKey || event.altKey || event.metaKey || event.isComposing) return null;
  // A layout without Latin letters gives its own key; the key's place is the Latin one.
  const letter = /^[a-z]$/i.test(event.key)
    ? event.key.toLowerCase()
    : ({ KeyZ: "z", KeyY: "y" } as Record<string, string>)[event.code];
  if (letter === "z") return event.shiftKey ? "redo" : "undo";
  if (letter === "y" && !event.shiftKey) return "redo";
  return null;
}

// Typing and deleting one character after another make one step each, until a new word
// starts (with the space before it), the caret moves or the kind of edit changes; everything
// else is a step of its own.
const runKinds = new Set([
  "insertText",
  "deleteContentBackward",
  "deleteContentForward",
  "insertCompositionText",
]);
const isSpace = (text: string) => /^\s+$/.test(text);

export function installFieldHistory(target: Document = document): () => void {
  const histories = new WeakMap<TextField, History>();
  let applying = false;

  // The field's history, started afresh when its value came from outside since last seen:
  // like a toolkit's set_text, a value the program gives cannot be undone into the old one.
  const historyOf = (field: TextField): History => {
    let history = histories.get(field);
    if (!history || history.states[history.index].value !== field.value) {
      history = { states: [stateOf(field)], index: 0, pending: null, run: null, lastData: "" };
      histories.set(field, history);
    }
    return history;
  };

  const onBeforeInput = (event: Event) => {
    const field = event.target;
    if (!isTextField(field) || applying || !(event instanceof InputEvent)) return;
    if (event.inputType === "historyUndo" || event.inputType === "historyRedo") {
      // The engine's own undo (an Edit menu, a context menu) takes the field's history too.
      event.preventDefault();
      step(field, event.inputType === "historyUndo" ? -1 : 1);
      return;
    }
    const history = historyOf(field);
    const current = history.states[history.index];
    const selection = selectionOf(field);
    const caretStayed =
      selection !== null &&
      current.selection !== null &&
      selection[0] === selection[1] &&
      selection[0] === current.selection[1];
    const kind = event.inputType;
    const data = event.data ?? "";
    const joins =
      history.index > 0 &&
      history.run === kind &&
      runKinds.has(kind) &&
      (kind === "insertCompositionText" ||
        (caretStayed && !(kind === "insertText" && isSpace(data) && !isSpace(history.lastData))));
    if (!joins) current.selection = selection;
    history.pending = joins ? "extend" : "push";
    history.run = runKinds.has(kind) ? kind : null;
    history.lastData = data;
  };

  // After the page's own handlers: the value then is the edit's result with whatever the
  // store made of it (a number held to its range), so that rewrite belongs to the edit.
  const onInput = (event: Event) => {
    const field = event.target;
    if (!isTextField(field) || applying) return;
    const history = histories.get(field);
    if (!history) return;
    const after = stateOf(field);
    if (history.pending === "extend") history.states[history.index] = after;
    else {
      history.states.splice(history.index + 1, Infinity, after);
      if (history.states.length > limit) history.states.shift();
      history.index = history.states.length - 1;
    }
    history.pending = null;
  };

  const step = (field: TextField, by: -1 | 1) => {
    const history = historyOf(field);
    const next = history.index + by;
    history.run = null;
    if (next < 0 || next >= history.states.length) return;
    history.index = next;
    const state = history.states[next];
    // The prototype's setter: React notices a value its own setter did not write.
    const prototype = field instanceof HTMLInputElement ? HTMLInputElement : HTMLTextAreaElement;
    applying = true;
    try {
      Object.getOwnPropertyDescriptor(prototype.prototype, "value")!.set!.call(field, state.value);
      if (state.selection) {
        try {
          field.setSelectionRange(state.selection[0], state.selection[1]);
        } catch {
          // A number field has no selection to place.
        }
      }
      field.dispatchEvent(
        new InputEvent("input", {
          bubbles: true,
          inputType: by < 0 ? "historyUndo" : "historyRedo",
        }),
      );
    } finally {
      applying = false;
    }
    // The store may have held the value to its range: that is what this step shows now.
    history.states[next] = { value: field.value, selection: selectionOf(field) };
  };

  const onKeyDown = (event: KeyboardEvent) => {
    const field = event.target;
    const wanted = historyKey(event);
    if (!wanted || !isTextField(field)) return;
    // Never the engine's own page-wide history as well.
    event.preventDefault();
    step(field, wanted === "undo" ? -1 : 1);
  };

  // The value a field shows when it takes focus is where its history starts, also for edits
  // an engine announces by no beforeinput (a number field's spin buttons).
  const onFocusIn = (event: Event) => {
    if (isTextField(event.target)) historyOf(event.target);
  };

  const view = target.defaultView ?? window;
  target.addEventListener("focusin", onFocusIn);
  target.addEventListener("keydown", onKeyDown, true);
  target.addEventListener("beforeinput", onBeforeInput, true);
  // On the window, so that it runs after React's handlers on the root.
  view.addEventListener("input", onInput);
  return () => {
    target.removeEventListener("focusin", onFocusIn);
    target.removeEventListener("keydown", onKeyDown, true);
    target.removeEventListener("beforeinput", onBeforeInput, true);
    view.removeEventListener("input", onInput);
  };
}
