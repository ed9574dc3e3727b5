import { buildSettings } from "../build-settings";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../test/fake-bridge";
import { linuxPlatform, platformFor, windowsPlatform } from "./platform";

afterEach(() => {
  delete window.__ORVI__;
  vi.resetModules();
});

/** The interface's modules as they load under a shell that says `platform` (or no shell). */
async function loadUnder(platform: "linux" | "windows" | undefined | "no shell") {
  vi.resetModules();
  if (platform === "no shell") delete window.__ORVI__;
  else installFakeBridge().platform = platform;
  const fake = window.__ORVI__ as ReturnType<typeof installFakeBridge> | undefined;
  return { fake, ...(await import("./platform")), variables: await import("../runner/variables") };
}

describe("the platform table", () => {
  it.each([
    ["linux", linuxPlatform],
    ["windows", windowsPlatform],
    [undefined, windowsPlatform],
    ["Linux", windowsPlatform],
    [42, windowsPlatform],
  ])("the shell's answer %j chooses the %s table", (answer, table) => {
    expect(platformFor(answer)).toBe(table);
  });

  it.each([
    ["linux", "linux"],
    ["windows", "windows"],
    [undefined, "windows"],
    ["no shell", "windows"],
  ] as const)("is chosen once at load from the bridge (%s gives %s)", async (said, name) => {
    const { platform, variables } = await loadUnder(said);
    expect(platform.name).toBe(name);
    expect(variables.knownGames).toBe(platform.knownGames);
  });

  it("keeps the Windows names and texts outside the shell", async () => {
    const { platform, variables } = await loadUnder("no shell");
    expect(platform.processQuickAdd.map((r) => r.process)).toEqual([
      "code.exe",
      "chrome.exe",
      "spotify.exe",
      "steam.exe",
      "cs2.exe",
      "valorant-win64-shipping.exe",
      "discord.exe",
    ]);
    expect(platform.processPlaceholder).toBe("app.exe");
    expect(platform.texts.launchOnStartup).toBe(`Start ${buildSettings.productName} with Windows.`);
    expect(variables.variableCatalog.find((v) => v.token === "{username}")?.description).toBe(
      "Windows username",
    );
    expect(Object.keys(variables.knownGames)).toHaveLength(10);
  });

  it("names no Windows on Linux and keeps the chips' labels", () => {
    const words = [
      linuxPlatform.texts.launchOnStartup,
      linuxPlatform.texts.usernameVariable,
      linuxPlatform.processPlaceholder,
    ];
    for (const word of words) expect(word).not.toMatch(/windows|\.exe/i);
    expect(linuxPlatform.processQuickAdd.map((r) => r.name)).toEqual(
      windowsPlatform.processQuickAdd.map((r) => r.name),
    );
    // Games without a Linux build keep the name Wine and Proton give them.
    expect(linuxPlatform.knownGames).toMatchObject(windowsPlatform.knownGames);
    expect(linuxPlatform.knownGames).toMatchObject({ cs2: "Counter-Strike 2", dota2: "Dota 2" });
  });
});

describe("process rules", () => {
  it.each([
    // rule, running, on Windows, on Linux
    ["code.exe", ["code.exe"], true, true],
    ["code.exe", ["code"], false, true],
    ["Code.EXE", ["code"], false, true],
    ["code", ["code"], true, true],
    ["code", ["code.exe"], false, false],
    ["code.exe", ["vscode.exe", "vscode"], false, false],
    ["code.ex", ["code"], false, false],
    ["code.exe ", ["code"], false, false],
    [".exe", [""], false, false],
  ] as const)("%j among %j: Windows %s, Linux %s", (rule, running, windows, linux) => {
    expect(windowsPlatform.ruleMatches(rule, running)).toBe(windows);
    expect(linuxPlatform.ruleMatches(rule, running)).toBe(linux);
  });
});

describe("the variables on Linux", () => {
  it("read Spotify's window by its Linux name and find native games", async () => {
    const { fake, variables } = await loadUnder("linux");
    fake!.processes = ["bash", "dota2", "spotify"];
    fake!.windowTitles["spotify"] = "Artist - Song";
    // Process values are read only while a text uses one.
    variables.substituteVariables("{spotify.song} {steam.game}");
    await variables.refreshSystemVariables();
    expect(fake!.callsOf("get_window_title")[0].args).toEqual({ processName: "spotify" });
    expect(variables.readVariableValues()).toMatchObject({
      "spotify.artist": "Artist",
      "spotify.song": "Song",
      "steam.game": "Dota 2",
      fps: "60+",
    });
    expect(variables.variableCatalog.find((v) => v.token === "{username}")?.description).toBe(
      "Your user name",
    );
  });
});
