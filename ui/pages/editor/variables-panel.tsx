import { motion } from "motion/react";
import { GlassCard } from "../../components/glass-card";
import { StatusBadge } from "../../components/status-badge";
import { variableCatalog } from "../../runner/variables";

function copy(token: string) {
  try {
    navigator.clipboard.writeText(token).catch(() => {});
  } catch {
    // No clipboard in this context: nothing to report.
  }
}

/** The variable tokens, each copied to the clipboard when clicked. */
export function VariablesPanel() {
  return (
    <motion.div
      initial={{ opacity: 0, y: -6 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ duration: 0.2 }}
    >
      <GlassCard>
        <p className="mb-3 text-xs text-muted-foreground">
          Drop these into any text field — they refresh automatically while live.
        </p>
        <div className="flex flex-wrap gap-2">
          {variableCatalog.map((row) => (
            <StatusBadge
              key={row.token}
              variant="muted"
              role="button"
              tabIndex={0}
              title={row.description}
              className="cursor-pointer font-mono transition-colors hover:bg-accent/15 hover:text-accent-text"
              onClick={() => copy(row.token)}
              onKeyDown={(event) => {
                if (event.key !== "Enter" && event.key !== " ") return;
                // A button's Space acts; it does not scroll the page under it.
                event.preventDefault();
                copy(row.token);
              }}
            >
              {row.token}
            </StatusBadge>
          ))}
        </div>
      </GlassCard>
    </motion.div>
  );
}
