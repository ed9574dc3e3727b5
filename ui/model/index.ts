export * from "./types";
export * from "./defaults";
export * from "./profiles";
export * from "./profile-export";
export * from "./stored-profiles";
export * from "./platform";
export * from "./custom-time";
