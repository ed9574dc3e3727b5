import { invokeShell } from "./shell-bridge";

export const enable = () => invokeShell<void>("plugin:autostart|enable");
export const disable = () => invokeShell<void>("plugin:autostart|disable");
export const isEnabled = () => invokeShell<boolean>("plugin:autostart|is_enabled");
