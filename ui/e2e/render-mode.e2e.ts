import { test, expect, saveScreenshot } from "./support/fixtures";
import { AppFrame } from "./support/app";
import { installShell } from "./support/fake-shell";
import { makeProfile, seedStores } from "./support/stores";

// What each render path draws, read from the real style engine. (The backdrop blurs are
// checked in the real window: the style sheet is built for WebKit, whose prefixed backdrop
// filter Chromium does not read.)
const look = (frame: AppFrame) =>
  frame.page.evaluate(() => {
    const style = (selector: string) => getComputedStyle(document.querySelector(selector)!);
    const dot = style('[data-run-state="running"]');
    // The blur radius of each shadow a card casts ("<colour> <x> <y> <blur> <spread>").
    const blurs = (shadow: string) =>
      [...shadow.matchAll(/\)\s+-?[\d.]+px\s+-?[\d.]+px\s+([\d.]+)px/g)].map((m) => Number(m[1]));
    return {
      render: document.documentElement.dataset.render,
      dotAnimation: dot.animationName,
      dotRing: dot.boxShadow,
      pageBackground: style("html").backgroundColor,
      cardShadowBlurred: blurs(style("main .glass").boxShadow).some((blur) => blur > 0),
    };
  });

async function liveDashboard(page: import("@playwright/test").Page, render?: "software" | "gpu") {
  await installShell(page, render ? { render } : {});
  await seedStores(page, {
    profiles: [makeProfile({ name: "Frugal", config: { details: "Rendering" } })],
  });
  const frame = await new AppFrame(page).open();
  await frame.main().getByRole("button", { name: 'Start "Frugal"' }).click();
  await expect(frame.runState()).toHaveText("Running");
  return frame;
}

test.describe("render paths", () => {
  test("software GL: a still dot with a ring, an opaque page, no blurred shadow, no entrance motion", async ({
    page,
  }) => {
    await page.addInitScript(() => {
      // The opacity of the first Dashboard card the moment it is put into the page.
      new MutationObserver((_, observer) => {
        const card = document.querySelector("main [data-view] .glass")?.parentElement;
        if (!card) return;
        (window as unknown as { firstOpacity: string }).firstOpacity =
          getComputedStyle(card).opacity;
        observer.disconnect();
      }).observe(document, { childList: true, subtree: true });
    });
    const frame = await liveDashboard(page, "software");
    expect(
      await page.evaluate(() => (window as unknown as { firstOpacity: string }).firstOpacity),
    ).toBe("1");
    expect(await look(frame)).toEqual({
      render: "software",
      dotAnimation: "none",
      // The running green at 18 %.
      dotRing: "color(srgb 0.203922 0.827451 0.6 / 0.18) 0px 0px 0px 3px",
      pageBackground: "rgb(11, 11, 15)",
      cardShadowBlurred: false,
    });
    await saveScreenshot(page, "render-software-dashboard");
  });

  for (const [name, render] of [
    ["a GPU", "gpu"],
    ["an older shell that names no mode", undefined],
  ] as const) {
    test(`with ${name} the live dot pulses, and stands still while the window is inactive`, async ({
      page,
    }) => {
      const frame = await liveDashboard(page, render);
      const gpu = await look(frame);
      expect(gpu).toMatchObject({
        render: "gpu",
        dotAnimation: "live-pulse",
        dotRing: "none",
        pageBackground: "rgba(0, 0, 0, 0)",
        cardShadowBlurred: true,
      });
      const playState = () =>
        page.evaluate(
          () =>
            getComputedStyle(document.querySelector('[data-run-state="running"]')!)
              .animationPlayState,
        );
      expect(await playState()).toBe("running");
      // The window's focus and visibility are tracked into data-active (unit-tested); here
      // the style engine shows what an inactive window does with its animations.
      await page.evaluate(() => (document.documentElement.dataset.active = "false"));
      expect(await playState()).toBe("paused");
      if (render) await saveScreenshot(page, "render-gpu-dashboard");
    });
  }
});
