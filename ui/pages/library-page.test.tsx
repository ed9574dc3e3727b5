import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { useProfileStore, useUiStore } from "../stores";
import { LibraryPage } from "./library-page";
import { setUpPageTests, storedProfiles } from "./page-test-kit";
import { profileTemplates, templateImageUrl } from "./profile-templates";

setUpPageTests();

const card = (name: string) =>
  screen.getByRole("heading", { name }).closest("[data-template]") as HTMLElement;

describe("LibraryPage", () => {
  it("shows every template with its raw texts, and dashes for none", () => {
    render(<LibraryPage />);
    expect(screen.getAllByRole("button", { name: "Use template" })).toHaveLength(16);
    const minimal = within(card("Minimal"));
    expect(minimal.getByText("{username}")).toBeInTheDocument();
    expect(minimal.getByText("{time}")).toBeInTheDocument();
    expect(within(card("Developer")).getByText("Writing code · {time}")).toBeInTheDocument();
  });

  it("turns a template into a new first profile and opens it in the editor", async () => {
    const user = userEvent.setup();
    useUiStore.setState({ view: "library" });
    render(<LibraryPage />);
    await user.click(within(card("Developer")).getByRole("button", { name: "Use template" }));

    const [made] = storedProfiles();
    expect(made).toMatchObject({ name: "Developer", favorite: false, applicationId: "" });
    expect(made.config.details).toBe("Writing code · {time}");
    expect(made.config.assets.largeImage).toBe(templateImageUrl("code"));
    expect(made.config.buttons[0].label).toBe("My GitHub");
    expect(made.config.timestamps.mode).toBe("elapsed");
    expect(made.config.party.enabled).toBe(false);
    expect(made.config.animation.enabled).toBe(false);
    expect(useProfileStore.getState().editingId).toBe(made.id);
    expect(useUiStore.getState().view).toBe("editor");
  });

  it("makes a separate profile on every use, untouched by edits of another", async () => {
    const user = userEvent.setup();
    render(<LibraryPage />);
    const button = within(card("Cyberpunk")).getByRole("button", { name: "Use template" });
    await user.click(button);
    await user.click(button);
    const [second, first] = storedProfiles();
    expect(second.name).toBe(first.name);
    expect(second.config).toEqual(first.config);
    expect(second.id).not.toBe(first.id);

    useProfileStore.getState().update(first.id, {
      config: {
        ...first.config,
        details: "mine",
        animation: { ...first.config.animation, frames: [] },
      },
    });
    expect(storedProfiles()[0].config.animation.frames).toHaveLength(3);
    const template = profileTemplates.find((t) => t.id === "cyberpunk")!;
    expect(template.config.details).toBe("jacked in · {time}");
    expect(template.config.animation.frames).toHaveLength(3);
    expect(within(card("Cyberpunk")).getByText("jacked in · {time}")).toBeInTheDocument();
  });
});
