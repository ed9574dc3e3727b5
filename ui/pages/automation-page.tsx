import { useMemo } from "react";
import { useProfileStore } from "../stores";
import { ProcessCard } from "./automation/process-rules";
import { SchedulerCard } from "./automation/schedule-rules";
import { PageHead } from "./page-head";
import { profileOptions } from "./profile-options";

export function AutomationPage() {
  const profiles = useProfileStore((s) => s.profiles);
  const choices = useMemo(() => profileOptions(profiles), [profiles]);
  return (
    <div className="space-y-5">
      <PageHead
        title="Automation"
        subtitle="Let Orvi switch profiles for you — by time of day or by what's running."
      />
      <SchedulerCard profiles={profiles} choices={choices} />
      <ProcessCard profiles={profiles} choices={choices} />
    </div>
  );
}
