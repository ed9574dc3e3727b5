import type { SelectOption } from "../components/select-field";
import type { Profile } from "../model";

// A native list's pop-up is as wide as its longest entry: a long name would carry it past
// the screen's edge.
const longestLabel = 48;

/** The profiles as list entries: each under its id, shown by its name (a long one shortened). */
export function profileOptions(profiles: readonly Profile[]): SelectOption[] {
  return profiles.map((p) => {
    const characters = Array.from(p.name);
    const label =
      characters.length > longestLabel
        ? `${characters.slice(0, longestLabel - 1).join("")}…`
        : p.name;
    return { value: p.id, label };
  });
}
