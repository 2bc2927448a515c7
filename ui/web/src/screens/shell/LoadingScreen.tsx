import { Spinner } from "../../widgets/Spinner";

export function LoadingScreen({ text }: { text: string }) {
  return (
    <main class="loading-screen" data-screen="loading" aria-busy="true">
      <Spinner size={22} />
      <p class="muted">{text}</p>
    </main>
  );
}
