// The drop-down: a native <select> (keyboard and screen readers work as everywhere) with its
// label, in the page's look. Options are given as value and label, in their order.
import { useId } from "preact/hooks";
import { IconChevronDown } from "./icons";

export interface SelectOption {
  value: string;
  label: string;
}

export function Select(props: {
  label: string;
  value: string;
  options: SelectOption[];
  onChange: (value: string) => void;
  disabled?: boolean;
  class?: string;
  testid?: string;
  /** Hide the visible label (it stays the accessible name). */
  hideLabel?: boolean;
}) {
  const id = useId();
  return (
    <div class={props.class ? `select ${props.class}` : "select"}>
      <label for={id} class={props.hideLabel ? "visually-hidden" : "select-label"}>
        {props.label}
      </label>
      <div class="select-box">
        <select
          id={id}
          value={props.value}
          disabled={props.disabled}
          data-testid={props.testid}
          onChange={(event) => props.onChange((event.currentTarget as HTMLSelectElement).value)}
        >
          {props.options.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
        <IconChevronDown size={16} class="select-chevron" />
      </div>
    </div>
  );
}
