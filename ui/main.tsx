import "./app/immediate";
import "./stores";
import { mountApp } from "./app/app-root";
import { applyRenderMode, trackWindowActivity } from "./app/render-mode";

applyRenderMode();
trackWindowActivity();
mountApp();
