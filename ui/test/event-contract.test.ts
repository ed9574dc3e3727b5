// The interface's event names against tests/contracts/events.json, the list the shell's
// native names and its tray menu are checked against.
import { expect, it } from "vitest";
import contract from "../../tests/contracts/events.json";
import { shellEvents } from "../bridge/event-names";

it("names exactly the events the shell sends", () => {
  expect(Object.values(shellEvents)).toEqual(contract.events.map((e) => e.name));
});
