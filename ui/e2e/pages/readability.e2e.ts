// Legibility of every page and the switch dialog, measured by axe-core's contrast rule and
// for fields by their placeholders and edges, in both themes, with each offered accent, on
// both drawing paths and in the states that show state colours; and layouts that hold with
// long names and images that do not load.
import axe from "axe-core";
import type { Page } from "@playwright/test";
import { test, expect, saveScreenshot, settle } from "../support/fixtures";
import { AppFrame } from "../support/app";
import { installShell, type FakeShellState } from "../support/fake-shell";
import { makeProfile, seedStores } from "../support/stores";
import { accentSwatches } from "../../model";
import { contrastRatio } from "../../stores/theme";

/**
 * Contrast failures on the page as it stands (only `within`, when given), as readable lines.
 * Two layers axe cannot see through are replaced by what they show at rest: the button sheen
 * (parked outside its button, clipped) by nothing, and the aurora's two radial glows by a
 * flat wash as strong as they are at the text they reach most.
 */
async function contrastFailures(page: Page, within?: string): Promise<string[]> {
  await settle(page);
  const wash = await page.evaluate(() => {
    const surface = document.querySelector(".app-surface")!.getBoundingClientRect();
    // The style sheet's glows: centre (fractions of the surface), radii, alpha at the centre,
    // fading to nothing at 60 % of the radii.
    const glows = [
      { x: 0.15, y: -0.05, rx: 600, ry: 400, alpha: 0.16 },
      { x: 1.1, y: 0.3, rx: 700, ry: 500, alpha: 0.1 },
    ];
    let strongest = 0;
    for (const el of document.querySelectorAll("body *")) {
      const hasText = [...el.childNodes].some(
        (n) => n.nodeType === Node.TEXT_NODE && n.textContent!.trim() !== "",
      );
      const r = el.getBoundingClientRect();
      if (!hasText || r.width === 0) continue;
      let alpha = 0;
      for (const g of glows) {
        const cx = surface.x + g.x * surface.width;
        const cy = surface.y + g.y * surface.height;
        const nearX = Math.max(r.left, Math.min(cx, r.right));
        const nearY = Math.max(r.top, Math.min(cy, r.bottom));
        const d = Math.hypot((nearX - cx) / g.rx, (nearY - cy) / g.ry);
        alpha += g.alpha * Math.max(0, 1 - d / 0.6);
      }
      strongest = Math.max(strongest, alpha);
    }
    return strongest;
  });
  await page.addStyleTag({
    content: `.app-aurora { background: hsl(var(--accent) / ${wash}) !important; }
      .btn-glass::before { display: none !important; }`,
  });
  // Injected once per page and run in place: the page is a single frame, so axe needs no
  // blank page to merge frames' results, and reading in its half-megabyte source again at
  // every check was most of the suite's time.
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(axe.source);
  return page.evaluate(async (within) => {
    const { violations } = await (window as unknown as { axe: typeof axe }).axe.run(
      within ? { include: [within] } : document,
      { runOnly: { type: "rule", values: ["color-contrast"] }, resultTypes: ["violations"] },
    );
    return violations.flatMap((v) =>
      v.nodes.map((n) => `${n.target.join(" ")}: ${n.any.map((c) => c.message).join("; ")}`),
    );
  }, within);
}

/**
 * Fields whose placeholder reads under 4.5:1 on the field's own fill, or whose edge stands
 * out under 3:1 from what lies around it, as readable lines. axe checks neither: the fill and
 * the surroundings are taken from the page's pixels (texts and icons hidden for the picture),
 * the placeholder and border colours from the style, laid over them.
 */
async function fieldFailures(page: Page): Promise<string[]> {
  const fields = page.locator(
    "main input:not([type=file]):not([type=hidden]):not(:disabled):visible, main select:not(:disabled):visible",
  );
  if ((await fields.count()) === 0) return [];
  const hide = await page.addStyleTag({
    content: `* { color: transparent !important; caret-color: transparent !important; }
      ::placeholder { color: transparent !important; } svg { visibility: hidden !important; }`,
  });
  await settle(page);
  const picture = (await page.screenshot()).toString("base64");
  await hide.evaluate((tag) => (tag as Element).remove());
  const described = await fields.evaluateAll((elements) =>
    elements.map((el, i) => {
      const r = el.getBoundingClientRect();
      const style = getComputedStyle(el);
      return {
        name:
          el.getAttribute("aria-label") ||
          (el as HTMLInputElement).labels?.[0]?.textContent ||
          `field ${i}`,
        box: [r.left, r.top, r.right, r.bottom],
        border: style.borderTopColor,
        placeholder: el.getAttribute("placeholder")
          ? getComputedStyle(el, "::placeholder").color
          : null,
      };
    }),
  );
  const measured = await page.evaluate(
    async ({ picture, described }) => {
      const image = new Image();
      image.src = `data:image/png;base64,${picture}`;
      await image.decode();
      const canvas = document.createElement("canvas");
      [canvas.width, canvas.height] = [image.width, image.height];
      const ctx = canvas.getContext("2d", { willReadFrequently: true })!;
      ctx.drawImage(image, 0, 0);
      const pixel = (x: number, y: number) =>
        [...ctx.getImageData(Math.round(x), Math.round(y), 1, 1).data.slice(0, 3)] as number[];
      // Any CSS colour as 0–255 channels and an alpha, by the canvas's own parser.
      const probe = document.createElement("canvas").getContext("2d", {
        willReadFrequently: true,
      })!;
      const rgba = (colour: string) => {
        probe.clearRect(0, 0, 1, 1);
        probe.fillStyle = colour;
        probe.fillRect(0, 0, 1, 1);
        const [r, g, b, a] = probe.getImageData(0, 0, 1, 1).data;
        return { rgb: [r, g, b], alpha: a / 255 };
      };
      const over = (colour: string, under: number[]) => {
        const { rgb, alpha } = rgba(colour);
        return rgb.map((c, i) => c * alpha + under[i] * (1 - alpha));
      };
      return described.map(({ name, box, border, placeholder }) => {
        const [left, top, right, bottom] = box;
        const [midX, midY] = [(left + right) / 2, (top + bottom) / 2];
        const fill = pixel(left + 4, midY);
        const around = [
          [left - 3, midY],
          [right + 2, midY],
          [midX, top - 3],
          [midX, bottom + 2],
        ].map(([x, y]) => pixel(x, y));
        return {
          name,
          placeholder: placeholder ? [over(placeholder, fill), fill] : null,
          edges: around.map((outside) => [over(border, outside), outside]),
        };
      });
    },
    { picture, described },
  );
  type Rgb = [number, number, number];
  const ratio = ([a, b]: number[][]) => contrastRatio(a as Rgb, b as Rgb);
  return measured.flatMap(({ name, placeholder, edges }) => {
    const read = placeholder ? ratio(placeholder) : Infinity;
    const edge = Math.min(...edges.map(ratio));
    return [
      ...(read < 4.5 ? [`${name}: placeholder ${read.toFixed(2)}:1 on its field`] : []),
      ...(edge < 3 ? [`${name}: edge ${edge.toFixed(2)}:1 against its card`] : []),
    ];
  });
}

const fake = (page: Page, act: (shell: FakeShellState) => void) =>
  page.evaluate(
    (source) =>
      new Function("shell", `(${source})(shell)`)(
        (window as unknown as { __ORVI_FAKE__: FakeShellState }).__ORVI_FAKE__,
      ),
    act.toString(),
  );

/** What the user sees behind a translucent window: nothing (software path) or a desktop. */
async function setDesktop(page: Page, colour: string | null) {
  await page.evaluate((c) => {
    document.body.style.background = c ?? "";
  }, colour);
}

const long = "L".repeat(60) + " a name that goes on and on until it is a hundred long";

async function livedInApp(
  page: Page,
  theme: string,
  render: "software" | "gpu",
  accentColor: string,
) {
  const favourite = makeProfile({
    name: "Developer",
    favorite: true,
    config: { details: "Writing code", state: "In the editor", assets: { largeText: "Code" } },
  });
  const other = makeProfile({ name: "Gaming", config: { details: "Playing" } });
  await seedStores(page, {
    profiles: [favourite, other],
    editingId: favourite.id,
    settings: {
      theme,
      accentColor,
      autoConnect: false,
      automation: {
        schedulerEnabled: true,
        schedule: [],
        processDetectionEnabled: true,
        processRules: [{ id: "r1", processName: "code", profileId: other.id, enabled: true }],
      },
    },
  });
  await installShell(page, { render, processes: ["code"], update: { version: "9.9.9" } });
  return new AppFrame(page).open();
}

for (const render of ["software", "gpu"] as const)
  for (const theme of ["dark", "light"] as const)
    for (const accent of accentSwatches)
      test(`the ${theme} theme on the ${render} path with the accent ${accent} reads at 4.5:1 in every state`, async ({
        page,
      }) => {
        // A bound against hangs: a machine busy with builds beside the suite needs room.
        test.setTimeout(900_000);
        await page.setViewportSize({ width: 1240, height: 800 });
        const frame = await livedInApp(page, theme, render, accent);
        const main = frame.main();
        // The GPU path's window is see-through: its texts must hold over a white and a black desktop.
        const desktops = render === "gpu" ? ["#ffffff", "#000000"] : [null];
        const failures: string[] = [];
        const check = async (where: string, within?: string) => {
          for (const desktop of desktops) {
            await setDesktop(page, desktop);
            const found = [
              ...(await contrastFailures(page, within)),
              ...(within ? [] : await fieldFailures(page)),
            ];
            for (const f of found)
              failures.push(`${where}${desktop ? ` over ${desktop}` : ""} — ${f}`);
          }
        };

        await frame.navigate("Settings");
        await main.getByRole("button", { name: "Check for updates" }).click();
        await expect(main.getByText("Version 9.9.9 is available.")).toBeVisible();
        await check("Settings with an update");

        await frame.navigate("Dashboard");
        await main.getByRole("button", { name: 'Start "Developer"' }).click();
        await expect(main.getByText("broadcasting")).toBeVisible();
        await check("Dashboard running");

        await fake(page, (shell) => shell.emit("tray:switch-profile"));
        await expect(frame.switchDialog()).toBeVisible();
        await check("switch dialog", "[role='dialog']");
        await page.keyboard.press("Escape");
        await expect(frame.switchDialog()).toHaveCount(0);

        // Paused, with the pointer still on the Resume button that took Pause's place.
        await main.getByRole("button", { name: "Pause" }).click();
        await expect(main.getByText("paused", { exact: true })).toBeVisible();
        await check("Dashboard paused");
        // Discord quits; the resumed run fails and stays in the error state.
        await fake(page, (shell) => (shell.discord.running = false));
        await main.getByRole("button", { name: "Resume" }).click();
        await expect(main.getByText(/^Not broadcasting — /)).toBeVisible();
        await check("Dashboard error");

        await frame.navigate("Profiles");
        await main.getByTestId("import-file").setInputFiles({
          name: "x.orvi.json",
          mimeType: "application/json",
          buffer: Buffer.from("not json"),
        });
        await expect(main.getByText("That file isn't valid JSON.")).toBeVisible();
        await check("Profiles with an import message");

        await frame.navigate("Editor");
        await check("Editor");

        await frame.navigate("Automation");
        await expect(main.getByText("· running now")).toBeVisible();
        await check("Automation with a rule running");

        await frame.navigate("Library");
        await main.getByRole("button", { name: "Use template" }).first().hover();
        await check("Library with a template under the pointer");
        if (accent === accentSwatches[2]) await saveScreenshot(page, `readable-${theme}-${render}`);
        expect(failures).toEqual([]);
      });

test.describe("long names and missing images", () => {
  test("no page scrolls sideways at the smallest window, and the Start button keeps its icon and word", async ({
    page,
  }) => {
    await page.setViewportSize({ width: 1000, height: 660 });
    const profiles = Array.from({ length: 30 }, (_, i) =>
      makeProfile({
        name: `${i} ${long}`.slice(0, 100),
        favorite: i === 0,
        config: { details: long, state: long },
      }),
    );
    await seedStores(page, {
      profiles,
      editingId: profiles[0].id,
      settings: {
        autoConnect: false,
        autoStartProfileId: profiles[0].id,
        automation: {
          schedulerEnabled: true,
          schedule: [
            {
              id: "s1",
              profileId: profiles[1].id,
              start: "09:00",
              end: "17:00",
              label: long,
              enabled: true,
            },
          ],
          processDetectionEnabled: true,
          processRules: [{ id: "r1", processName: long, profileId: profiles[2].id, enabled: true }],
        },
      },
    });
    await installShell(page);
    const frame = await new AppFrame(page).open();
    const main = frame.main();

    const start = main.getByRole("button", { name: /^Start "0 L/ });
    const startBox = (await start.boundingBox())!;
    for (const part of [start.locator("svg"), start.getByText("Start", { exact: true })]) {
      const box = (await part.boundingBox())!;
      expect(box.x).toBeGreaterThanOrEqual(startBox.x);
      expect(box.x + box.width).toBeLessThanOrEqual(startBox.x + startBox.width);
    }

    for (const view of ["Dashboard", "Profiles", "Editor", "Automation", "Library", "Settings"]) {
      await frame.navigate(view);
      // Every box that could scroll sideways (a visible overflow spills into one of them).
      const widths = await page.evaluate(() =>
        [document.scrollingElement!, ...document.querySelectorAll("body *")]
          .filter(
            (el) =>
              el === document.scrollingElement ||
              ["auto", "scroll"].includes(getComputedStyle(el).overflowX),
          )
          .filter((el) => el.scrollWidth > el.clientWidth)
          .map((el) => `${el.tagName}.${el.className}: ${el.scrollWidth} > ${el.clientWidth}`),
      );
      expect(widths, view).toEqual([]);
      await saveScreenshot(page, `long-names-${view.toLowerCase()}`);
    }
  });

  test("an image that does not load shows the empty slot's placeholder", async ({ page }) => {
    await seedStores(page, {
      profiles: [
        makeProfile({
          name: "Offline art",
          config: {
            assets: {
              largeImage: "https://cdn.example.invalid/large.png",
              smallImage: "https://cdn.example.invalid/small.png",
            },
          },
        }),
      ],
    });
    await installShell(page);
    const frame = await new AppFrame(page).open();
    await frame.navigate("Editor");
    const preview = frame.main().getByTestId("presence-preview");
    await expect(preview.getByTestId("preview-large-image").locator("svg")).toBeVisible();
    await expect(preview.locator("img")).toHaveCount(0);
    await expect(preview.getByTestId("preview-small-image")).toBeVisible();
  });
});
