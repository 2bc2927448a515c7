// A card: surface, border, 16 px radius; `raised` adds the card shadow, `highlight` the accent
// outline and halo.
import type { ComponentChildren } from "preact";

export function Card(props: {
  children: ComponentChildren;
  class?: string;
  raised?: boolean;
  highlight?: boolean;
  testid?: string;
}) {
  const classes = ["card"];
  if (props.raised) classes.push("card-raised");
  if (props.highlight) classes.push("card-highlight");
  if (props.class) classes.push(props.class);
  return (
    <section class={classes.join(" ")} data-testid={props.testid}>
      {props.children}
    </section>
  );
}
