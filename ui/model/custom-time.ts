// The Editor stores a custom start or end time as "YYYY-MM-DDTHH:MM" in local time. Imported
// files bring other ISO-8601 shapes too; each reads as the moment it names, the same for the
// broadcast and the preview card:
// - a date and time without a zone (a "T" or a space between them, seconds and a fraction
//   allowed) is local time; a bare date is local midnight;
// - a time with "Z" or an offset such as "+01:00" is that moment exactly;
// - anything else, a day the calendar lacks or a time past 23:59:59 reads as no time.
const isoForm =
  /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?(Z|[+-]\d{2}:?\d{2})?)?$/i;

function offsetMinutes(zone: string): number | null {
  if (zone.toUpperCase() === "Z") return 0;
  const digits = zone.slice(1).replace(":", "");
  const hours = Number(digits.slice(0, 2));
  const minutes = Number(digits.slice(2));
  if (hours > 23 || minutes > 59) return null;
  return (zone.startsWith("-") ? -1 : 1) * (hours * 60 + minutes);
}

/** The moment of a custom start or end time in ms since the epoch, or null when it names none. */
export function customTimeMs(text: unknown): number | null {
  if (typeof text !== "string") return null;
  const m = isoForm.exec(text.trim());
  if (!m) return null;
  const [year, month, day, hour, minute, second] = m.slice(1, 7).map((part) => Number(part ?? 0));
  const millisecond = Math.floor(Number(`0.${m[7] ?? "0"}`) * 1000);
  if (hour > 23 || minute > 59 || second > 59) return null;
  // The calendar is checked in UTC, where no day is skipped or doubled.
  const utc = new Date(0);
  utc.setUTCFullYear(year, month - 1, day);
  if (utc.getUTCMonth() !== month - 1 || utc.getUTCDate() !== day) return null;
  const zone = m[8];
  if (zone !== undefined) {
    const offset = offsetMinutes(zone);
    if (offset === null) return null;
    return utc.setUTCHours(hour, minute, second, millisecond) - offset * 60_000;
  }
  // setFullYear, not the Date constructor, which reads years 0-99 as 1900-1999.
  const local = new Date(0);
  local.setFullYear(year, month - 1, day);
  return local.setHours(hour, minute, second, millisecond);
}
