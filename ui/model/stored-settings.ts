import * as z from "zod/mini";
import { defaultSettings } from "./defaults";
import { booleanOr, fromRecord, isRecord, textOr } from "./json-values";
import { newId } from "./profiles";
import type { AppSettings } from "./types";

const id = z.catch(z.string().check(z.minLength(1)), () => newId());

// Rows that are no record at all are left out; the others are mended member by member.
const rowsOf = <T extends z.ZodMiniType>(row: T) =>
  z.pipe(
    z.catch(z.array(z.unknown()), () => []),
    z.transform((list: unknown[]) => list.filter(isRecord).map((entry) => row.parse(entry))),
  );

const scheduleBlock = z.object({
  id,
  profileId: textOr(""),
  start: textOr("08:00"),
  end: textOr("17:00"),
  label: textOr(""),
  enabled: booleanOr(true),
});

const processRule = z.object({
  id,
  processName: textOr(""),
  profileId: textOr(""),
  enabled: booleanOr(true),
});

const d = defaultSettings;
const storedSettings = fromRecord(
  z.object({
    theme: textOr(d.theme),
    accentColor: textOr(d.accentColor),
    language: textOr(d.language),
    autoUpdate: booleanOr(d.autoUpdate),
    launchOnStartup: booleanOr(d.launchOnStartup),
    minimizeToTray: booleanOr(d.minimizeToTray),
    notifications: booleanOr(d.notifications),
    autoConnect: booleanOr(d.autoConnect),
    autoStartProfileId: z.catch(z.nullable(z.string()), d.autoStartProfileId),
    automation: fromRecord(
      z.object({
        schedulerEnabled: booleanOr(d.automation.schedulerEnabled),
        schedule: rowsOf(scheduleBlock),
        processDetectionEnabled: booleanOr(d.automation.processDetectionEnabled),
        processRules: rowsOf(processRule),
      }),
    ),
  }),
);

/**
 * The stored settings with each missing or wrong-typed member replaced by its default; sound
 * settings come back as the very same record.
 */
export function repairStoredSettings(stored: unknown): AppSettings {
  const repaired = storedSettings.parse(stored) as AppSettings;
  return JSON.stringify(repaired) === JSON.stringify(stored) ? (stored as AppSettings) : repaired;
}
