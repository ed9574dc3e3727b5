import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  exportProfileJson,
  invalidJsonMessage,
  missingFieldsMessage,
  maxProfileFileBytes,
  notAnExportMessage,
  tooLargeMessage,
} from "../model";
import { stopPresence } from "../runner/presence-runner";
import { useProfileStore, useRunStateStore, useUiStore } from "../stores";
import { shellEvents } from "../bridge/event-names";
import { installFakeBridge } from "../test/fake-bridge";
import { makeProfile, setUpPageTests, storedProfiles, storeProfiles } from "./page-test-kit";
import { importProfileFile, profileCountText, ProfilesPage } from "./profiles-page";

setUpPageTests();
afterEach(() => vi.restoreAllMocks());

const cardNames = () =>
  [...document.querySelectorAll("[data-profile-id]")].map(
    (c) => c.querySelector(".font-semibold")?.textContent,
  );
const cardOf = (name: string) =>
  screen
    .getByText(name, { selector: ".font-semibold" })
    .closest("[data-profile-id]") as HTMLElement;
const fileInput = () => screen.getByTestId("import-file") as HTMLInputElement;
const exportText = (name: string) => exportProfileJson(makeProfile(name));

describe("head", () => {
  it.each([
    [0, "0 profiles"],
    [1, "1 profile"],
    [7, "7 profiles"],
  ])("counts %i as %j", (n, text) => expect(profileCountText(n)).toBe(text));

  it("counts every stored profile, not only those the search lets through", async () => {
    const user = userEvent.setup();
    storeProfiles(makeProfile("Gaming"), makeProfile("Work"), makeProfile("Study"));
    render(<ProfilesPage />);
    await user.type(screen.getByPlaceholderText("Search profiles…"), "gam");
    expect(cardNames()).toEqual(["Gaming"]);
    expect(screen.getByText("3 profiles")).toBeInTheDocument();
  });

  it("makes a new profile and opens it in the editor", async () => {
    const user = userEvent.setup();
    render(<ProfilesPage />);
    await user.click(screen.getByRole("button", { name: "New profile" }));
    expect(storedProfiles()[0].name).toBe("New Profile");
    expect(useProfileStore.getState().editingId).toBe(storedProfiles()[0].id);
    expect(useUiStore.getState().view).toBe("editor");
  });
});

describe("search and list", () => {
  it("finds names, details and states case-insensitively after trimming, favourites first", async () => {
    const user = userEvent.setup();
    storeProfiles(
      makeProfile("Work", {
        config: { details: "", state: "After the GAMe" },
        updatedAt: "2026-01-03T00:00:00.000Z",
      }),
      makeProfile("Gaming", { updatedAt: "2026-01-01T00:00:00.000Z" }),
      makeProfile("Code", {
        config: { details: "Game dev" },
        favorite: true,
        updatedAt: "2026-01-02T00:00:00.000Z",
      }),
      makeProfile("Other"),
    );
    render(<ProfilesPage />);
    await user.type(screen.getByPlaceholderText("Search profiles…"), "  GAM ");
    expect(cardNames()).toEqual(["Code", "Work", "Gaming"]);
    expect(within(cardOf("Work")).getByText("After the GAMe")).toBeInTheDocument();
  });

  it.each([
    ["", "No profiles yet — create one or grab a template from the Library."],
    ["   ", "No profiles match your search."],
  ])("with no profiles and the search %j shows the empty text", async (query, text) => {
    const user = userEvent.setup();
    render(<ProfilesPage />);
    if (query) await user.type(screen.getByPlaceholderText("Search profiles…"), query);
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(screen.getByText("0 profiles")).toBeInTheDocument();
  });

  it("lists every profile for a blank search", async () => {
    const user = userEvent.setup();
    storeProfiles(makeProfile("A"), makeProfile("B"));
    render(<ProfilesPage />);
    await user.type(screen.getByPlaceholderText("Search profiles…"), "   ");
    expect(cardNames()).toHaveLength(2);
  });

  it("summarises a card by details, else state, else Empty presence", () => {
    storeProfiles(
      makeProfile("D", { config: { details: "{time}", state: "s" } }),
      makeProfile("S", { config: { state: "only state" } }),
      makeProfile("E"),
    );
    render(<ProfilesPage />);
    expect(within(cardOf("D")).getByText("{time}")).toBeInTheDocument();
    expect(within(cardOf("S")).getByText("only state")).toBeInTheDocument();
    expect(within(cardOf("E")).getByText("Empty presence")).toBeInTheDocument();
  });

  it.each(["running", "paused", "error"] as const)(
    "marks the run's profile live while %s",
    (runState) => {
      const [live] = storeProfiles(makeProfile("Live"), makeProfile("Idle"));
      useRunStateStore.setState({ runState, runningProfileId: live.id });
      render(<ProfilesPage />);
      expect(within(cardOf("Live")).getByText("live")).toBeInTheDocument();
      expect(within(cardOf("Idle")).queryByText("live")).toBeNull();
    },
  );
});

describe("card actions", () => {
  it("stars without changing the change time, moving the card into the favourites", async () => {
    const user = userEvent.setup();
    const [, older] = storeProfiles(
      makeProfile("Newer", { updatedAt: "2026-01-02T00:00:00.000Z" }),
      makeProfile("Older", { updatedAt: "2026-01-01T00:00:00.000Z" }),
    );
    render(<ProfilesPage />);
    expect(cardNames()).toEqual(["Newer", "Older"]);
    await user.click(within(cardOf("Older")).getByRole("button", { name: "Favorite" }));
    expect(cardNames()).toEqual(["Older", "Newer"]);
    expect(storedProfiles()[1]).toMatchObject({ favorite: true, updatedAt: older.updatedAt });
  });

  it("duplicates to the top of the non-favourites and deletes at once", async () => {
    const user = userEvent.setup();
    storeProfiles(
      makeProfile("Fav", { favorite: true }),
      makeProfile("Base", { updatedAt: "2026-01-01T00:00:00.000Z" }),
    );
    render(<ProfilesPage />);
    await user.click(within(cardOf("Base")).getByRole("button", { name: "Duplicate" }));
    expect(cardNames()).toEqual(["Fav", "Base (copy)", "Base"]);
    await user.click(within(cardOf("Base")).getByRole("button", { name: "Delete" }));
    expect(storedProfiles().map((p) => p.name)).toEqual(["Base (copy)", "Fav"]);
    expect(useUiStore.getState().view).toBe("dashboard");
  });

  it("starts the card's profile in any run state", async () => {
    const user = userEvent.setup();
    const bridge = installFakeBridge();
    const [a, b] = storeProfiles(makeProfile("A", { config: { details: "a" } }), makeProfile("B"));
    useRunStateStore.getState().setRunning(b.id, "1");
    render(<ProfilesPage />);
    await user.click(within(cardOf("A")).getByRole("button", { name: "Start" }));
    await waitFor(() => expect(bridge.discord.activity?.details).toBe("a"));
    expect(useRunStateStore.getState()).toMatchObject({
      runState: "running",
      runningProfileId: a.id,
    });
    await act(() => stopPresence());
    bridge.uninstall();
  });

  it("opens a profile in the editor", async () => {
    const user = userEvent.setup();
    const [, second] = storeProfiles(makeProfile("A"), makeProfile("B"));
    render(<ProfilesPage />);
    await user.click(within(cardOf("B")).getByRole("button", { name: "Edit" }));
    expect(useProfileStore.getState().editingId).toBe(second.id);
    expect(useUiStore.getState().view).toBe("editor");
  });

  it("exports the file text under the safe name, revoking the address at once", async () => {
    const user = userEvent.setup();
    const [profile] = storeProfiles(makeProfile("My Profile #2", { favorite: true }));
    const blobs: Blob[] = [];
    vi.spyOn(URL, "createObjectURL").mockImplementation(
      (blob) => (blobs.push(blob as Blob), "blob:test"),
    );
    const revoke = vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => {});
    const downloads: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      downloads.push(`${this.download} ${this.href}`);
    });
    render(<ProfilesPage />);
    await user.click(within(cardOf("My Profile #2")).getByRole("button", { name: "Export" }));
    expect(downloads).toEqual(["my-profile-2.orvi.json blob:test#save-as=my-profile-2.orvi.json"]);
    expect(revoke).toHaveBeenCalledWith("blob:test");
    expect(blobs[0].type).toBe("application/json");
    expect(await blobs[0].text()).toBe(exportProfileJson(profile));
  });
});

describe("export failure", () => {
  it("says why an export was not saved where the import message shows, until the next pick", async () => {
    const user = userEvent.setup();
    const bridge = installFakeBridge();
    storeProfiles(makeProfile("Kept"));
    render(<ProfilesPage />);
    await waitFor(() => expect(bridge.listenerCount(shellEvents.downloadFailed)).toBe(1));
    act(() =>
      bridge.emit(shellEvents.downloadFailed, {
        name: "kept.orvi.json",
        reason: "the download folder /home/ada/Downloads is read-only",
      }),
    );
    expect(
      screen.getByText(
        "Couldn't export kept.orvi.json: the download folder /home/ada/Downloads is read-only.",
      ),
    ).toHaveClass("text-danger-text");
    await user.upload(fileInput(), new File([exportText("Good")], "good.orvi.json"));
    expect(screen.queryByText(/Couldn't export/)).toBeNull();
    bridge.uninstall();
  });
});

describe("import", () => {
  const file = (text: string) =>
    new File([text], "profile.orvi.json", { type: "application/json" });

  it("imports a picked file first among non-favourites, without a message, and the same file twice", async () => {
    const user = userEvent.setup();
    storeProfiles(
      makeProfile("Fav", { favorite: true }),
      makeProfile("Old", { updatedAt: "2026-01-01T00:00:00.000Z" }),
    );
    render(<ProfilesPage />);
    const picked = file(exportText("Imported"));
    await user.upload(fileInput(), picked);
    await user.upload(fileInput(), picked);
    expect(cardNames()).toEqual(["Fav", "Imported", "Imported", "Old"]);
    const [a, b] = storedProfiles();
    expect(a.id).not.toBe(b.id);
    expect(fileInput().value).toBe("");
    expect(screen.queryByText(/That file|Import failed|missing required/)).toBeNull();
  });

  it.each([
    ["{", invalidJsonMessage],
    ["[]", notAnExportMessage],
    ['{"version":1,"app":"orvi-presence","profile":{"name":"x"}}', missingFieldsMessage],
  ])("shows the failure of %j and keeps the list", async (text, message) => {
    const user = userEvent.setup();
    storeProfiles(makeProfile("Kept"));
    render(<ProfilesPage />);
    await user.upload(fileInput(), file(text));
    expect(screen.getByText(message)).toBeInTheDocument();
    expect(storedProfiles().map((p) => p.name)).toEqual(["Kept"]);

    await user.upload(fileInput(), file(exportText("Good")));
    expect(screen.queryByText(message)).toBeNull();
  });

  it("refuses a file larger than any profile without reading it", async () => {
    const user = userEvent.setup();
    storeProfiles(makeProfile("Kept"));
    render(<ProfilesPage />);
    const big = file(exportText("Big").padEnd(maxProfileFileBytes + 1));
    const read = vi.spyOn(big, "text");
    await user.upload(fileInput(), big);
    expect(await screen.findByText(tooLargeMessage)).toHaveClass("text-danger-text");
    expect(read).not.toHaveBeenCalled();
    expect(storedProfiles().map((p) => p.name)).toEqual(["Kept"]);
  });

  it("reads a byte-order mark away and turns odd failures into Import failed.", async () => {
    const importFromJson = useProfileStore.getState().importFromJson;
    expect(await importProfileFile(file(`\uFEFF${exportText("Bom")}`), importFromJson)).toBe("");
    expect(storedProfiles()[0].name).toBe("Bom");
    expect(
      await importProfileFile(file("{}"), () => {
        throw "not an error";
      }),
    ).toBe("Import failed.");
    const unreadable = {
      text: () => Promise.reject(new DOMException("gone", "NotReadableError")),
    } as unknown as Blob;
    expect(await importProfileFile(unreadable, importFromJson)).toBe("gone");
  });

  it("shows changes made elsewhere at once", () => {
    render(<ProfilesPage />);
    act(() => void useProfileStore.getState().add("From the dialog"));
    expect(cardNames()).toEqual(["From the dialog"]);
  });
});
