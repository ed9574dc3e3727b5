import {
  Gauge,
  Layers,
  LibraryBig,
  PencilRuler,
  Settings,
  Workflow,
  type LucideIcon,
} from "lucide-react";
import type { ViewId } from "../stores";

export interface NavigationItem {
  view: ViewId;
  label: string;
  icon: LucideIcon;
}

export const navigationItems: readonly NavigationItem[] = [
  { view: "dashboard", label: "Dashboard", icon: Gauge },
  { view: "profiles", label: "Profiles", icon: Layers },
  { view: "editor", label: "Editor", icon: PencilRuler },
  { view: "automation", label: "Automation", icon: Workflow },
  { view: "library", label: "Library", icon: LibraryBig },
  { view: "settings", label: "Settings", icon: Settings },
];
