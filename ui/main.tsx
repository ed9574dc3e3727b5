import { createRoot } from "react-dom/client";

// Replaced by mountApp once the frame lands.
function Placeholder() {
  return <div style={{ padding: 24, fontFamily: "sans-serif" }}>Orvi Zovezoda</div>;
}

const root = document.getElementById("root");
if (root) createRoot(root).render(<Placeholder />);
