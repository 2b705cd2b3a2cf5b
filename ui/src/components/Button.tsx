import type { ComponentProps } from "react";
import { withClasses } from "./classes";

const VARIANTS = {
  primary: "sdv-btn",
  secondary: "sdv-btn-secondary",
  danger: "sdv-btn-danger",
} as const;

export interface ButtonProps extends Omit<ComponentProps<"button">, "type"> {
  variant?: keyof typeof VARIANTS;
}

// A push button in one of the page's three looks; it never submits a form.
export function Button({ variant = "primary", className, ...props }: ButtonProps) {
  return <button type="button" className={withClasses(VARIANTS[variant], className)} {...props} />;
}
