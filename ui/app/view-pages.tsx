import type { ComponentType } from "react";
import { AutomationPage } from "../pages/automation-page";
import { DashboardPage } from "../pages/dashboard-page";
import { EditorPage } from "../pages/editor-page";
import { LibraryPage } from "../pages/library-page";
import { ProfilesPage } from "../pages/profiles-page";
import { SettingsPage } from "../pages/settings-page";
import type { ViewId } from "../stores";

export const viewPages: Record<ViewId, ComponentType> = {
  dashboard: DashboardPage,
  profiles: ProfilesPage,
  editor: EditorPage,
  automation: AutomationPage,
  library: LibraryPage,
  settings: SettingsPage,
};
