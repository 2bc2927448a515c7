// Shown when the interface itself fails to show its content: the status and the error's message.
import { Component, type ComponentChildren } from "preact";

export function ErrorPage({ status, message }: { status: number; message: string }) {
  return (
    <main class="error-page" data-screen="error">
      <div role="alert">
        <h1>{status}</h1>
        <p>{message}</p>
      </div>
    </main>
  );
}

/** Catches a failure while rendering its children and shows the ErrorPage instead. */
export class ErrorBoundary extends Component<{ children: ComponentChildren }, { message: string | null }> {
  state = { message: null as string | null };

  componentDidCatch(error: unknown) {
    const message = error instanceof Error ? error.message : String(error);
    this.setState({ message: message || "Erreur inconnue de l’interface." });
  }

  render() {
    if (this.state.message !== null) return <ErrorPage status={500} message={this.state.message} />;
    return this.props.children;
  }
}
