import type { SelectOption } from "../components/select-field";
import type { Profile } from "../model";

/** The profiles as list entries: each under its id, shown by its name. */
export function profileOptions(profiles: readonly Profile[]): SelectOption[] {
  return profiles.map((p) => ({ value: p.id, label: p.name }));
}
