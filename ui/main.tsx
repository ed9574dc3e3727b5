import "./stores";
import { mountApp } from "./app/app-root";

mountApp();
