import "@testing-library/jest-dom/vitest";
import { configure } from "@testing-library/react";
import { afterEach } from "vitest";
import { resetStores } from "./reset-stores";

// waitFor and findBy* wait on a condition; their bound must hold on a machine busy with a build.
configure({ asyncUtilTimeout: 20_000 });

// No case leaves a timer, a cached answer, a run or a stored document behind for the next.
afterEach(resetStores);
