import { motion } from "motion/react";
import { ArrowDownToLine } from "lucide-react";
import { Button } from "../components/button";
import { GlassCard } from "../components/glass-card";
import { useProfileStore, useUiStore } from "../stores";
import { PageHead } from "./page-head";
import { profileFromTemplate, profileTemplates, type ProfileTemplate } from "./profile-templates";

function TemplateCard({ template, index }: { template: ProfileTemplate; index: number }) {
  const addProfile = useProfileStore((s) => s.addProfile);
  const setEditing = useProfileStore((s) => s.setEditing);
  const navigate = useUiStore((s) => s.navigate);

  const applyTemplate = () => {
    const profile = profileFromTemplate(template);
    addProfile(profile);
    setEditing(profile.id);
    navigate("editor");
  };

  return (
    <motion.div
      initial={{ opacity: 0, y: 10 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ duration: 0.25, delay: 0.04 * index }}
      className="h-full"
    >
      <GlassCard
        className="group relative flex h-full flex-col overflow-hidden"
        data-template={template.id}
      >
        <div
          aria-hidden
          className="pointer-events-none absolute -right-10 -top-10 size-32 rounded-full opacity-15 blur-[40px] transition-opacity group-hover:opacity-30"
          style={{ backgroundColor: template.accent }}
        />
        <div className="relative flex flex-1 flex-col">
          <div className="text-2xl leading-none">{template.glyph}</div>
          <h3 className="mt-3 font-semibold">{template.name}</h3>
          <p className="text-xs text-muted-foreground">{template.tagline}</p>
          <div className="mt-3 rounded-lg bg-zinc-950/80 px-3 py-2 font-mono text-[11px] text-zinc-300">
            <div className="truncate">{template.config.details || "—"}</div>
            <div className="truncate">{template.config.state || "—"}</div>
          </div>
          <div className="flex-1" />
          <Button
            variant="secondary"
            size="sm"
            // The card's hover wins over the button's own (secondary) hover fill in both palettes.
            className="mt-4 w-full group-hover:border-accent/60! group-hover:bg-accent/(--accent-hover)! group-hover:text-accent-foreground"
            onClick={applyTemplate}
          >
            <ArrowDownToLine className="size-[13px]" />
            Use template
          </Button>
        </div>
      </GlassCard>
    </motion.div>
  );
}

export function LibraryPage() {
  return (
    <div className="space-y-5">
      <PageHead
        title="Library"
        subtitle="Start from a hand-crafted template — artwork included, ready to broadcast."
      />
      <div className="grid grid-cols-1 gap-4 sm:grid-cols-2 lg:grid-cols-3">
        {profileTemplates.map((template, index) => (
          <TemplateCard key={template.id} template={template} index={index} />
        ))}
      </div>
    </div>
  );
}
