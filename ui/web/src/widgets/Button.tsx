// The one button of the page: a native <button> (Tab reaches it, Enter and Space press it), in
// one of a few looks. `busy` shows a spinner before the label. An icon-only button needs `label`
// (its accessible name, also its tooltip).
import type { ComponentChildren } from "preact";
import { Spinner } from "./Spinner";

export type ButtonLook = "primary" | "secondary" | "ghost" | "danger";

export interface ButtonProps {
  look?: ButtonLook;
  onClick?: (event: MouseEvent) => void;
  disabled?: boolean;
  busy?: boolean;
  icon?: ComponentChildren;
  /** Accessible name, required when the button shows only an icon. */
  label?: string;
  title?: string;
  class?: string;
  wide?: boolean;
  pressed?: boolean;
  testid?: string;
  onBlur?: () => void;
  children?: ComponentChildren;
}

export function Button(props: ButtonProps) {
  const { look = "secondary", busy = false, icon, children } = props;
  const classes = ["btn", `btn-${look}`];
  if (props.wide) classes.push("btn-wide");
  if (!children) classes.push("btn-icon");
  if (props.class) classes.push(props.class);
  return (
    <button
      type="button"
      class={classes.join(" ")}
      onClick={props.onClick}
      disabled={props.disabled || busy}
      aria-label={props.label}
      aria-pressed={props.pressed}
      aria-busy={busy || undefined}
      title={props.title ?? (children ? undefined : props.label)}
      data-testid={props.testid}
      onBlur={props.onBlur}
    >
      {busy ? <Spinner size={14} /> : icon}
      {children && <span class="btn-text">{children}</span>}
    </button>
  );
}
