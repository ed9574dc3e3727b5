import type { ComponentProps } from "react";

// Served from the asset set next to index.html.
export const logoMarkUrl = "/orvi-mark.png";

export function LogoMark({
  size,
  ...props
}: { size: number } & Omit<ComponentProps<"img">, "src">) {
  return <img src={logoMarkUrl} alt="" width={size} height={size} draggable={false} {...props} />;
}
