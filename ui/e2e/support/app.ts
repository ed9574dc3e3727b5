// Page object for the frame: opening the app and finding its parts.
import { expect, type Page } from "@playwright/test";

export class AppFrame {
  constructor(readonly page: Page) {}

  /** Loads the page and waits until the boot splash has given way to the frame. */
  async open(): Promise<this> {
    await this.page.goto("/");
    await expect(this.page.getByTestId("app-ready")).toBeVisible();
    await expect(this.page.getByTestId("boot-splash")).toHaveCount(0);
    return this;
  }

  surface() {
    return this.page.locator(".app-surface");
  }

  titleBar() {
    return this.page.locator(".drag-region").first();
  }

  navButton(label: string) {
    return this.page.getByRole("navigation").getByRole("button", { name: label, exact: true });
  }

  /** Clicks a navigation row and waits until its page alone is shown. */
  async navigate(label: string): Promise<void> {
    await this.navButton(label).click();
    await expect(this.currentPage()).toHaveAttribute("data-view", label.toLowerCase());
    await expect(this.main().locator("[data-view]")).toHaveCount(1);
  }

  /** The page in the main column (its `data-view` names the view). */
  currentPage() {
    return this.main().locator("[data-view]").last();
  }

  main() {
    return this.page.getByRole("main");
  }

  pageHeading() {
    return this.main().getByRole("heading", { level: 1 });
  }

  runState() {
    return this.page.getByTestId("run-state");
  }

  switchDialog() {
    return this.page.getByRole("dialog", { name: "Switch profile" });
  }
}

/** Collects uncaught page errors so a test can assert that none happened. */
export function collectPageErrors(page: Page): string[] {
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  return errors;
}
