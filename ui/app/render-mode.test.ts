import { afterEach, describe, expect, it, vi } from "vitest";
import { MotionGlobalConfig } from "motion/react";
import { FakeBridge } from "../test/fake-bridge";
import { applyRenderMode, shellRenderMode, trackWindowActivity } from "./render-mode";

const root = document.documentElement;

afterEach(() => {
  delete window.__ORVI__;
  delete root.dataset.render;
  delete root.dataset.active;
  MotionGlobalConfig.skipAnimations = false;
  vi.restoreAllMocks();
});

function shellWith(render: unknown) {
  const bridge = new FakeBridge();
  Object.defineProperty(bridge, "render", { value: render });
  bridge.install();
}

describe("render mode", () => {
  it.each([
    ["no shell", undefined, "gpu"],
    ["a shell that names none", null, "gpu"],
    ["software", "software", "software"],
    ["gpu", "gpu", "gpu"],
    ["an unknown word", "vulkan", "gpu"],
  ])("%s gives the %s path", (_name, render, expected) => {
    if (render !== undefined) shellWith(render);
    expect(shellRenderMode()).toBe(expected);
    expect(applyRenderMode()).toBe(expected);
    expect(root.dataset.render).toBe(expected);
    // Software GL draws no entrance or other motion; the GPU keeps it.
    expect(MotionGlobalConfig.skipAnimations).toBe(expected === "software");
  });

  it("marks the window inactive while it is hidden or unfocused, and stops on request", () => {
    let focused = true;
    let visibility: DocumentVisibilityState = "visible";
    vi.spyOn(document, "hasFocus").mockImplementation(() => focused);
    vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
    const stop = trackWindowActivity();
    expect(root.dataset.active).toBe("true");

    focused = false;
    window.dispatchEvent(new Event("blur"));
    expect(root.dataset.active).toBe("false");
    focused = true;
    window.dispatchEvent(new Event("focus"));
    expect(root.dataset.active).toBe("true");

    visibility = "hidden";
    document.dispatchEvent(new Event("visibilitychange"));
    expect(root.dataset.active).toBe("false");
    visibility = "visible";
    document.dispatchEvent(new Event("visibilitychange"));
    expect(root.dataset.active).toBe("true");

    stop();
    focused = false;
    window.dispatchEvent(new Event("blur"));
    expect(root.dataset.active).toBe("true");
  });
});
