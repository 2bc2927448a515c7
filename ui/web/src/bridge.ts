// The host's bridge as the page sees it. The desktop host injects window.orvane before the page's
// scripts run; every call goes through these typed wrappers over the contract of protocol.ts.
import type { CommandName, Commands, EventName, Events } from "./protocol";

export interface BridgeError {
  message: string;
}

export interface HostEvent<T> {
  event: string;
  id: number;
  payload: T;
}

interface OrvaneApi {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: HostEvent<unknown>) => void): number;
  unlisten(event: string, id: number): void;
}

declare global {
  interface Window {
    orvane?: OrvaneApi;
  }
}

function api(): OrvaneApi {
  if (!window.orvane) throw { message: "Pont indisponible : la page n’est pas servie par l’application." };
  return window.orvane;
}

/** Calls a host command; rejects with {message} (French, as the user should read it). */
export function invoke<C extends CommandName>(command: C, args: Commands[C]["args"]): Promise<Commands[C]["result"]> {
  try {
    return api().invoke(command, args) as Promise<Commands[C]["result"]>;
  } catch (error) {
    return Promise.reject(error as BridgeError);
  }
}

/** Subscribes to a host event; returns the function that ends the subscription. */
export function listen<E extends EventName>(event: E, handler: (event: HostEvent<Events[E]>) => void): () => void {
  const bridge = api();
  const id = bridge.listen(event, handler as (event: HostEvent<unknown>) => void);
  return () => bridge.unlisten(event, id);
}

