// Helpers for reading untrusted JSON values.
import * as z from "zod/mini";

export type JsonRecord = Record<string, unknown>;

// Deeper than anything this program writes; a deeper import is refused.
export const maxJsonNesting = 64;

// The deepest stored document loaded. The recursive copy that cleans a stored profile
// (cleanJson) ran out of stack near 3,300 levels in Chromium 156 and between 24,000 and 32,000
// in WebKitGTK 2.50 (JSON.parse went past 130,000 in both); about half the lower leaves room
// for the stack its callers use.
export const maxStoredNesting = 2000;

/** Whether brackets outside strings nest deeper than `limit`; a scan, so it cannot overflow. */
export function nestsDeeperThan(text: string, limit: number): boolean {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (inString) {
      if (c === "\\") i++;
      else if (c === '"') inString = false;
    } else if (c === '"') inString = true;
    else if (c === "{" || c === "[") {
      if (++depth > limit) return true;
    } else if (c === "}" || c === "]") depth--;
  }
  return false;
}

export function isRecord(value: unknown): value is JsonRecord {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// A high surrogate without its low half after it, or a low one without its high half before.
const loneSurrogate = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/**
 * The text with every lone UTF-16 surrogate replaced by U+FFFD. JSON's "\ud800" gives one,
 * and no UTF-8 message (the bridge's, Discord's) can carry it.
 */
export function wellFormedText(text: string): string {
  return text.replace(loneSurrogate, "\uFFFD");
}

/**
 * A deep copy of a parsed JSON value without any "__proto__" member, so that no later
 * Object.assign or property write can turn imported data into an object's prototype, and
 * with every text well-formed.
 */
export function cleanJson(value: unknown): unknown {
  if (typeof value === "string") return wellFormedText(value);
  if (Array.isArray(value)) {
    // A loop, not map: one frame a level, so twice the depth before the stack runs out.
    const out = new Array<unknown>(value.length);
    for (let i = 0; i < value.length; i++) out[i] = cleanJson(value[i]);
    return out;
  }
  if (!isRecord(value)) return value;
  const out: JsonRecord = {};
  for (const [key, member] of Object.entries(value)) {
    if (key !== "__proto__") out[key] = cleanJson(member);
  }
  return out;
}

// Schemas that repair instead of refusing: a value of the wrong type gives the fallback.
export const textOr = (fallback: string) => z.catch(z.string(), fallback);
export const booleanOr = (fallback: boolean) => z.catch(z.boolean(), fallback);

/** The schema applied to the value, a value that is no record read as an empty record. */
export const fromRecord = <T extends z.ZodMiniType>(schema: T) =>
  z.pipe(
    z.transform((value): unknown => (isRecord(value) ? value : {})),
    schema,
  );
