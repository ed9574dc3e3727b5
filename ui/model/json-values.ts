// Helpers for reading untrusted JSON values.

export type JsonRecord = Record<string, unknown>;

export function isRecord(value: unknown): value is JsonRecord {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * A deep copy of a parsed JSON value without any "__proto__" member, so that no later
 * Object.assign or property write can turn imported data into an object's prototype.
 */
export function cleanJson(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(cleanJson);
  if (!isRecord(value)) return value;
  const out: JsonRecord = {};
  for (const [key, member] of Object.entries(value)) {
    if (key !== "__proto__") out[key] = cleanJson(member);
  }
  return out;
}
