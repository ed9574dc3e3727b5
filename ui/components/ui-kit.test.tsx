import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { Button, buttonVariants } from "./button";
import { mergeClassNames } from "./class-names";
import { Input } from "./input";
import { ModalDialog } from "./modal-dialog";
import { SelectField } from "./select-field";
import { badgeVariants } from "./status-badge";
import { ToggleSwitch } from "./toggle-switch";

afterEach(cleanup);

const classes = (text: string) => text.split(/\s+/);

describe("variant tables", () => {
  it.each([
    // [variant, size, must have, must not have]
    ["destructive", "sm", ["bg-destructive/85", "h-8", "text-xs"], ["text-sm", "h-9"]],
    ["ghost", "icon", ["border-transparent", "h-9", "w-9"], ["border-white/15", "px-4"]],
    [
      "bogus",
      "huge",
      ["btn-glass", "no-drag", "rounded-lg", "border", "text-sm"],
      ["h-9", "h-8", "px-4", "bg-accent/85", "shadow-lg"],
    ],
    ["default", "nope", ["bg-accent/85", "text-accent-foreground"], ["h-9", "px-4"]],
  ])("button %s/%s", (variant, size, present, absent) => {
    const got = classes(buttonVariants({ variant, size }));
    for (const c of present) expect(got).toContain(c);
    for (const c of absent) expect(got).not.toContain(c);
  });

  it("a badge variant outside the table keeps only the pill", () => {
    expect(badgeVariants({ variant: "nope" })).toBe(
      badgeVariants({ variant: "nope", className: "" }),
    );
    expect(classes(badgeVariants({ variant: "nope" }))).not.toContain("bg-accent/15");
    expect(classes(badgeVariants({ variant: "success" }))).toEqual(
      expect.arrayContaining(["bg-success-fill/15", "text-success-text", "rounded-full"]),
    );
  });

  it("mergeClassNames drops empty parts and lets the later utility win", () => {
    expect(mergeClassNames("h-9 px-4", false, null, undefined, "", "h-7")).toBe("px-4 h-7");
    expect(mergeClassNames("text-sm text-foreground", "text-danger-text")).toBe(
      "text-sm text-danger-text",
    );
  });
});

describe("Button", () => {
  it("is a plain button that never submits its form unless asked", async () => {
    const submit = vi.fn((e: Event) => e.preventDefault());
    render(
      <form onSubmit={(e) => submit(e.nativeEvent)}>
        <Button>Plain</Button>
        <Button type="submit">Send</Button>
      </form>,
    );
    await userEvent.click(screen.getByRole("button", { name: "Plain" }));
    expect(submit).not.toHaveBeenCalled();
    await userEvent.click(screen.getByRole("button", { name: "Send" }));
    expect(submit).toHaveBeenCalledTimes(1);
  });

  it("when disabled cannot be clicked and ignores the pointer", async () => {
    const onClick = vi.fn();
    render(
      <Button disabled onClick={onClick}>
        Start
      </Button>,
    );
    const button = screen.getByRole("button", { name: "Start" });
    expect(button).toBeDisabled();
    await userEvent.setup({ pointerEventsCheck: 0 }).click(button);
    expect(onClick).not.toHaveBeenCalled();
  });

  it("takes a caller's height in place of its own and hands over its element", () => {
    const ref = { current: null as HTMLButtonElement | null };
    render(
      <Button ref={ref} size="lg" className="h-7 w-full">
        Low
      </Button>,
    );
    const button = screen.getByRole("button", { name: "Low" });
    expect(ref.current).toBe(button);
    expect(button).toHaveClass("h-7", "w-full", "px-6");
    expect(button).not.toHaveClass("h-11");
  });
});

describe("Input and SelectField", () => {
  it("an Input's extra height replaces its own", () => {
    render(<Input aria-label="Name" className="h-12" />);
    const input = screen.getByRole("textbox", { name: "Name" });
    expect(input).toHaveClass("h-12", "bg-input");
    expect(input).not.toHaveClass("h-9");
  });

  it("SelectField sizes its wrapper and hands the rest to the list box", async () => {
    const onChange = vi.fn();
    render(
      <SelectField
        id="theme"
        aria-label="Theme"
        className="w-32"
        value="dark"
        onChange={(e) => onChange(e.target.value)}
        options={[
          { value: "dark", label: "Dark" },
          { value: "light", label: "Light" },
        ]}
      />,
    );
    const select = screen.getByRole("combobox", { name: "Theme" });
    expect(select).toHaveAttribute("id", "theme");
    expect(select).not.toHaveClass("w-32");
    expect(select.parentElement).toHaveClass("relative", "w-32");
    expect([...select.querySelectorAll("option")].map((o) => o.textContent)).toEqual([
      "Dark",
      "Light",
    ]);
    await userEvent.selectOptions(select, "light");
    expect(onChange).toHaveBeenCalledWith("light");
  });
});

describe("ToggleSwitch", () => {
  it("reports the opposite of checked on click and keyboard, and shows only what it is given", async () => {
    const onChange = vi.fn();
    render(<ToggleSwitch checked={false} onCheckedChange={onChange} aria-label="Party" />);
    const sw = screen.getByRole("switch", { name: "Party" });
    await userEvent.click(sw);
    expect(onChange).toHaveBeenLastCalledWith(true);
    expect(sw).toHaveAttribute("aria-checked", "false");
    sw.focus();
    await userEvent.keyboard(" ");
    await userEvent.keyboard("{Enter}");
    expect(onChange).toHaveBeenCalledTimes(3);
    expect(onChange.mock.calls.every(([v]) => v === true)).toBe(true);
  });

  it("follows its caller's state and reports nothing when disabled", async () => {
    const onChange = vi.fn();
    function Owner() {
      const [on, setOn] = useState(true);
      return (
        <ToggleSwitch
          checked={on}
          onCheckedChange={(v) => (onChange(v), setOn(v))}
          aria-label="Owned"
        />
      );
    }
    render(
      <>
        <Owner />
        <ToggleSwitch checked onCheckedChange={onChange} disabled aria-label="Locked" />
      </>,
    );
    await userEvent.click(screen.getByRole("switch", { name: "Owned" }));
    expect(screen.getByRole("switch", { name: "Owned" })).toHaveAttribute("aria-checked", "false");
    await userEvent
      .setup({ pointerEventsCheck: 0 })
      .click(screen.getByRole("switch", { name: "Locked" }));
    expect(onChange.mock.calls).toEqual([[false]]);
  });
});

describe("ModalDialog", () => {
  function Harness({
    onOpenChange,
    description,
  }: {
    onOpenChange: (open: boolean) => void;
    description?: string;
  }) {
    return (
      <>
        <button type="button">Behind</button>
        <ModalDialog
          open
          onOpenChange={onOpenChange}
          title="Switch profile"
          description={description}
        >
          <button type="button">Inside</button>
        </ModalDialog>
      </>
    );
  }

  it.each([
    ["Escape", async () => userEvent.keyboard("{Escape}")],
    [
      "the close button",
      async () => userEvent.click(screen.getByRole("button", { name: "Close" })),
    ],
    [
      "a press outside the panel",
      async () => userEvent.setup({ pointerEventsCheck: 0 }).click(screen.getByText("Behind")),
    ],
  ])("closes by %s", async (_, act) => {
    const onOpenChange = vi.fn();
    render(<Harness onOpenChange={onOpenChange} description="Pick one." />);
    await act();
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  it("stays open on presses inside the panel and shows its title and description", async () => {
    const onOpenChange = vi.fn();
    render(<Harness onOpenChange={onOpenChange} description="Pick the presence to broadcast." />);
    const dialog = screen.getByRole("dialog", { name: "Switch profile" });
    expect(dialog).toHaveAccessibleDescription("Pick the presence to broadcast.");
    await userEvent.click(screen.getByRole("button", { name: "Inside" }));
    await userEvent.click(screen.getByText("Switch profile"));
    await userEvent.tab();
    await userEvent.tab();
    await userEvent.tab();
    expect(onOpenChange).not.toHaveBeenCalled();
    expect(dialog).toContainElement(document.activeElement as HTMLElement);
  });

  // The dialog opened by something outside the page (the tray), with the focus wherever
  // the page had it; "Behind" goes away while the dialog is open when asked.
  function Owned({ dropBehind = false }: { dropBehind?: boolean }) {
    const [open, setOpen] = useState(false);
    return (
      <main>
        <h1 tabIndex={-1}>Editor</h1>
        {!(open && dropBehind) && <input aria-label="Behind" />}
        <button type="button" data-testid="tray" onClick={() => setOpen(true)} hidden />
        <ModalDialog open={open} onOpenChange={setOpen} title="Switch profile">
          <button type="button">Inside</button>
        </ModalDialog>
      </main>
    );
  }
  const openFromTray = () => act(() => screen.getByTestId("tray").click());

  it.each([
    ["the element that had it", false, false, "Behind"],
    ["the page's heading when nothing had it", true, false, "Editor"],
    ["the page's heading when that element went away", false, true, "Editor"],
  ])("gives the focus back on closing to %s", async (_, blurred, dropBehind, owner) => {
    render(<Owned dropBehind={dropBehind} />);
    screen.getByRole("textbox", { name: "Behind" }).focus();
    if (blurred) (document.activeElement as HTMLElement).blur();
    await openFromTray();
    await waitFor(() =>
      expect(screen.getByRole("dialog")).toContainElement(document.activeElement as HTMLElement),
    );
    await userEvent.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(document.activeElement).toHaveAccessibleName(owner);
  });

  it("without a description puts the content right under the title", () => {
    render(<Harness onOpenChange={() => {}} />);
    const dialog = screen.getByRole("dialog", { name: "Switch profile" });
    expect(dialog).not.toHaveAttribute("aria-describedby");
    const title = screen.getByText("Switch profile");
    expect(title.nextElementSibling).toContainElement(
      screen.getByRole("button", { name: "Inside" }),
    );
  });
});
