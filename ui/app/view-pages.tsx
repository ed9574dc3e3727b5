import type { ComponentType } from "react";
import type { ViewId } from "../stores";

// Stand-ins until the pages land.
function placeholder(name: string): ComponentType {
  function PlaceholderPage() {
    return (
      <div>
        <h1 className="text-2xl font-bold">{name}</h1>
        <p className="mt-1 text-sm text-muted-foreground">This page is on its way.</p>
      </div>
    );
  }
  return PlaceholderPage;
}

export const viewPages: Record<ViewId, ComponentType> = {
  dashboard: placeholder("Dashboard"),
  profiles: placeholder("Profiles"),
  editor: placeholder("Editor"),
  automation: placeholder("Automation"),
  library: placeholder("Library"),
  settings: placeholder("Settings"),
};
