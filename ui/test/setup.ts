import "@testing-library/jest-dom/vitest";
import { configure } from "@testing-library/react";

// waitFor and findBy* wait on a condition; their bound must hold on a machine busy with a build.
configure({ asyncUtilTimeout: 20_000 });
