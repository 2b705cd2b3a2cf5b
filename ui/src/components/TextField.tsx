import type { ComponentProps } from "react";
import { withClasses } from "./classes";

// A one-line text field of the page's look.
export function TextInput({ className, ...props }: ComponentProps<"input">) {
  return <input className={withClasses("sdv-input", className)} {...props} />;
}

export interface TextFieldProps extends ComponentProps<"input"> {
  id: string;
  label: string;
}

// A text field with its label above it.
export function TextField({ label, ...input }: TextFieldProps) {
  return (
    <div>
      <label className="sdv-label" htmlFor={input.id}>
        {label}
      </label>
      <TextInput {...input} />
    </div>
  );
}
