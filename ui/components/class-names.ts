import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

// Later classes win over earlier ones that set the same property, so a caller's extra
// classes override a widget's own.
export function mergeClassNames(...parts: ClassValue[]): string {
  return twMerge(clsx(parts));
}
