import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { useSaveStatusStore } from "../stores";
import type { StorageFailure } from "../stores/save-status-store";
import { SaveNotice } from "./save-notice";

afterEach(cleanup);

const shown = () => screen.getByRole("status").textContent;

// The shell and the storage report facts; these are the words the user reads for them.
describe("SaveNotice words each failure", () => {
  it.each<[StorageFailure, string]>([
    [{ problem: "full", folder: "/d" }, "the disk is full"],
    [{ problem: "read-only", folder: "/d" }, "the data folder is read-only"],
    [
      { problem: "denied", folder: "/d", detail: "Permission denied" },
      "the data folder can't be written (Permission denied)",
    ],
    [{ problem: "quota" }, "the storage is full"],
    [{ problem: "unreachable" }, "local storage can't be reached"],
    [{ problem: "refused", detail: "disk I/O error" }, "disk I/O error"],
    [{ problem: "refused" }, "the storage refused the write"],
  ])("a failed write: %o", (failure, reason) => {
    useSaveStatusStore.setState({ failedWrites: { "orvi.profiles": failure } });
    render(<SaveNotice />);
    expect(shown()).toBe(
      `Changes to your profiles aren't being saved: ${reason}. We'll try again at your next change.`,
    );
  });

  it.each<[StorageFailure, boolean, string]>([
    [
      { problem: "full", folder: "/d" },
      true,
      "Your saved profiles and settings couldn't be read: the disk is full. They stay on disk as they are and nothing is written over them, so changes you make now won't be saved. Free some space on the disk, then restart Orvi Zovezoda.",
    ],
    [
      { problem: "read-only", folder: "/home/ada/.local/share/app" },
      false,
      "Changes to your profiles and settings aren't being saved: the data folder is read-only. Make the folder /home/ada/.local/share/app writable, then restart Orvi Zovezoda.",
    ],
  ])("a data folder found unwritable at start: %o", (failure, unreadable, text) => {
    useSaveStatusStore.setState({
      storageProblem: { ...failure, unreadable },
      failedWrites: { "orvi.profiles": { problem: "full" } },
    });
    render(<SaveNotice />);
    expect(shown()).toBe(text);
  });

  it("names the copy each unloaded document was set aside under", () => {
    useSaveStatusStore.setState({
      storageProblem: null,
      failedWrites: {},
      setAside: { "orvi.profiles": "orvi.profiles.unreadable.2" },
    });
    render(<SaveNotice />);
    expect(shown()).toContain("kept aside under “orvi.profiles.unreadable.2” and nothing");
  });
});
