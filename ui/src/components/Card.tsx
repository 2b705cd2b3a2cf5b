import type { HTMLAttributes, ReactNode } from "react";
import { withClasses } from "./classes";

export interface CardProps extends HTMLAttributes<HTMLElement> {
  // The element drawn: a div unless told otherwise.
  as?: "div" | "section";
}

// A framed panel of the page's look.
export function Card({ as: Element = "div", className, ...props }: CardProps) {
  return <Element className={withClasses("sdv-card", className)} {...props} />;
}

const HEADING = { fontSize: "1.1rem" };

// A card's heading, in gold.
export function CardHeading({ className, children }: { className?: string; children: ReactNode }) {
  return (
    <h3 className={withClasses("font-pixel-body text-sdv-gold", className)} style={HEADING}>
      {children}
    </h3>
  );
}
