import { Trash2 } from "lucide-react";
import { Button } from "./button";
import { mergeClassNames } from "./class-names";

/** An icon-only bin button that turns red under the pointer; `label` is its accessible name. */
export function DeleteButton({
  label,
  className,
  onClick,
}: {
  label: string;
  className?: string;
  onClick: () => void;
}) {
  return (
    <Button
      size="icon"
      variant="ghost"
      aria-label={label}
      className={mergeClassNames(className, "hover:text-danger-text")}
      onClick={onClick}
    >
      <Trash2 className="size-3.5" />
    </Button>
  );
}
