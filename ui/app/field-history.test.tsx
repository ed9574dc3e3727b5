import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useState } from "react";
import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { historyKey, installFieldHistory } from "./field-history";

// Two fields kept in React state, as the pages' are; the second holds its text in upper case
// (a store that rewrites what it is given), and a button sets the first from outside.
function Fields() {
  const [plain, setPlain] = useState("");
  const [upper, setUpper] = useState("");
  return (
    <>
      <input aria-label="plain" value={plain} onChange={(e) => setPlain(e.target.value)} />
      <input
        aria-label="upper"
        value={upper}
        onChange={(e) => setUpper(e.target.value.toUpperCase())}
      />
      <button type="button" onClick={() => setPlain("from the store")}>
        rewrite
      </button>
      <output>{plain}</output>
    </>
  );
}

let uninstall: () => void;
beforeEach(() => {
  uninstall = installFieldHistory();
});
afterEach(() => {
  uninstall();
  cleanup();
});

const undo = () => userEvent.keyboard("{Control>}z{/Control}");
const field = (name: string) => screen.getByRole<HTMLInputElement>("textbox", { name });

describe("field history", () => {
  it("undoes typing a word at a time and redoes it, and the page's state follows", async () => {
    render(<Fields />);
    await userEvent.type(field("plain"), "one two three");
    await undo();
    expect(field("plain").value).toBe("one two");
    await undo();
    expect(field("plain").value).toBe("one");
    expect(screen.getByRole("status")).toHaveTextContent(/^one$/);
    await userEvent.keyboard("{Control>}{Shift>}z{/Shift}{/Control}");
    expect(field("plain").value).toBe("one two");
    await userEvent.keyboard("{Control>}y{/Control}");
    expect(field("plain").value).toBe("one two three");
    expect(screen.getByRole("status")).toHaveTextContent("one two three");
    await userEvent.keyboard("{Control>}y{/Control}");
    expect(field("plain").value).toBe("one two three");
  });

  it("keeps one history per field", async () => {
    render(<Fields />);
    await userEvent.type(field("plain"), "left");
    await userEvent.type(field("upper"), "right");
    await undo();
    await undo();
    expect(field("upper").value).toBe("");
    expect(field("plain").value).toBe("left");
  });

  it("takes a store's rewrite of an edit as part of that edit", async () => {
    render(<Fields />);
    await userEvent.type(field("upper"), "ab cd");
    expect(field("upper").value).toBe("AB CD");
    await undo();
    expect(field("upper").value).toBe("AB");
    await userEvent.keyboard("{Control>}y{/Control}");
    expect(field("upper").value).toBe("AB CD");
  });

  it("starts afresh from a value set from outside, never undoing into the text it replaced", async () => {
    render(<Fields />);
    await userEvent.type(field("plain"), "typed");
    await userEvent.click(screen.getByRole("button", { name: "rewrite" }));
    await userEvent.click(field("plain"));
    await undo();
    expect(field("plain").value).toBe("from the store");
    await userEvent.type(field("plain"), " and more", { skipClick: true });
    await undo();
    expect(field("plain").value).toBe("from the store and");
    await undo();
    await undo();
    expect(field("plain").value).toBe("from the store");
  });

  it.each([
    [{ key: "z", ctrlKey: true }, "undo"],
    [{ key: "Z", ctrlKey: true, shiftKey: true }, "redo"],
    [{ key: "y", ctrlKey: true }, "redo"],
    // A Cyrillic layout: the key is its own letter, its place the Latin one.
    [{ key: "я", code: "KeyZ", ctrlKey: true }, "undo"],
    [{ key: "z" }, null],
    [{ key: "z", ctrlKey: true, altKey: true }, null],
    [{ key: "Y", ctrlKey: true, shiftKey: true }, null],
    [{ key: "x", code: "KeyZ", ctrlKey: true }, null],
  ] as const)("%j asks for %s", (init, wanted) => {
    expect(historyKey(new KeyboardEvent("keydown", init))).toBe(wanted);
  });
});
