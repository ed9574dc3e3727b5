// The interface's data model: plain JSON-compatible records, handled as values.

export type TimestampMode = "none" | "elapsed" | "countdown" | "customStart" | "customEnd";

export interface PresenceButton {
  label: string;
  url: string;
}

export interface AnimationFrame {
  image: string;
}

export interface PresenceConfig {
  details: string;
  state: string;
  assets: {
    largeImage: string;
    largeText: string;
    smallImage: string;
    smallText: string;
  };
  buttons: PresenceButton[];
  timestamps: {
    mode: TimestampMode;
    customStart: string | null;
    customEnd: string | null;
  };
  party: {
    enabled: boolean;
    size: number;
    max: number;
  };
  animation: {
    enabled: boolean;
    frames: AnimationFrame[];
    intervalSeconds: number;
  };
}

export interface Profile {
  id: string;
  name: string;
  applicationId: string;
  favorite: boolean;
  config: PresenceConfig;
  createdAt: string;
  updatedAt: string;
}

export interface ScheduleBlock {
  id: string;
  profileId: string;
  start: string;
  end: string;
  label: string;
  enabled: boolean;
}

export interface ProcessRule {
  id: string;
  processName: string;
  profileId: string;
  enabled: boolean;
}

export interface AutomationSettings {
  schedulerEnabled: boolean;
  schedule: ScheduleBlock[];
  processDetectionEnabled: boolean;
  processRules: ProcessRule[];
}

export interface AppSettings {
  theme: string;
  accentColor: string;
  language: string;
  autoUpdate: boolean;
  launchOnStartup: boolean;
  minimizeToTray: boolean;
  notifications: boolean;
  autoConnect: boolean;
  autoStartProfileId: string | null;
  automation: AutomationSettings;
}

export interface ProfileExport {
  version: 1;
  app: "orvi-presence";
  profile: {
    name: string;
    applicationId: string;
    favorite: false;
    config: PresenceConfig;
  };
}
