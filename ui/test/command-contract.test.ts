// The contract table of command answers (tests/contracts/commands.json), which the native
// test takes from the real dispatcher, run through both stand-ins of the shell.
import { describe, expect, it } from "vitest";
import contract from "../../tests/contracts/commands.json";
import { installFakeShell, shellRejection, type FakeShellState } from "../e2e/support/fake-shell";
import { FakeBridge } from "./fake-bridge";

interface ContractCase {
  cmd: string;
  args: Record<string, unknown>;
  discord?: "absent" | "running" | "connected" | "quit";
  answer?: unknown;
  pattern?: string;
}

const table = contract as { cases: ContractCase[] };

interface StandIn {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  setDiscordRunning(running: boolean): void;
}

const standIns: Array<[string, () => StandIn]> = [
  [
    "fake-bridge",
    () => {
      const fake = new FakeBridge();
      return {
        invoke: (cmd, args) => fake.invoke(cmd, args),
        setDiscordRunning: (running) => (fake.discordRunning = running),
      };
    },
  ],
  [
    "fake-shell",
    () => {
      const page = {} as {
        __ORVI__: { invoke: StandIn["invoke"] };
        __ORVI_FAKE__: FakeShellState;
      };
      installFakeShell({}, page, shellRejection);
      return {
        invoke: (cmd, args) => page.__ORVI__.invoke(cmd, args),
        setDiscordRunning: (running) => (page.__ORVI_FAKE__.discord.running = running),
      };
    },
  ],
];

/** The text the shell's bridge script parses for this outcome. */
async function replyText(answer: Promise<unknown>): Promise<string> {
  try {
    return JSON.stringify({ ok: true, value: await answer });
  } catch (error) {
    return JSON.stringify({ ok: false, error });
  }
}

const cases = table.cases.map(
  (c) =>
    [`${JSON.stringify(c.cmd)} ${JSON.stringify(c.args)} (${c.discord ?? "absent"})`, c] as const,
);

describe.each(standIns)("%s answers as the native side does", (_, standIn) => {
  it.each(cases)("%s", async (_, c) => {
    const shell = standIn();
    const discord = c.discord ?? "absent";
    shell.setDiscordRunning(discord !== "absent");
    if (discord === "connected" || discord === "quit")
      expect(await replyText(shell.invoke("discord_connect", { appId: "42" }))).toBe(
        '{"ok":true,"value":null}',
      );
    if (discord === "quit") shell.setDiscordRunning(false);
    const text = await replyText(shell.invoke(c.cmd, c.args));
    if (c.pattern !== undefined) expect(text).toMatch(new RegExp(c.pattern));
    else expect(text).toBe(JSON.stringify(c.answer));
  });
});
