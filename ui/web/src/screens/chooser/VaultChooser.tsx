// The vault chooser: open a vault in a local folder, on Google Drive, or one of the recent ones.
import { invoke } from "../../bridge";
import { useView } from "../../view";
import { Button } from "../../widgets/Button";
import { Card } from "../../widgets/Card";
import {
  AppMark,
  IconChevronRight,
  IconCloud,
  IconInfo,
  IconMonitor,
  IconWarning,
} from "../../widgets/icons";
import type { ThemeName } from "../shell/protocol";
import { ThemeToggle } from "../shell/ThemeToggle";

const send = (command: "chooser.open_local" | "chooser.connect_drive" | "chooser.cancel_sign_in") =>
  void invoke(command, {}).catch(() => undefined);

export function VaultChooser({ theme }: { theme: ThemeName }) {
  const state = useView("chooser");
  const view = state.kind === "ready" ? state.view : null;
  const disabled = !view || view.disabled;
  return (
    <div class="page-scroll">
      <main class="chooser" data-screen="chooser">
        <header class="chooser-head">
          <div class="brand">
            <AppMark size={34} />
            <span class="brand-name">Orvane</span>
          </div>
          <ThemeToggle theme={theme} />
        </header>

        <h1 class="chooser-title">Ouvrez votre coffre</h1>
        <p class="chooser-lead">
          Vos données restent à vous. Choisissez où ouvrir votre coffre — en local sur cet appareil, ou sur votre
          Google{"\u00a0"}Drive pour le retrouver sur tous vos écrans.
        </p>

        {state.kind === "failed" && (
          <div class="notice notice-error" role="alert">
            <p>{state.message}</p>
          </div>
        )}
        {view?.diagnostic && (
          <div class="notice notice-muted" data-testid="diagnostic">
            <p>
              <strong>Diagnostic réouverture auto :</strong> {view.diagnostic}
            </p>
          </div>
        )}
        {view?.error && (
          <div class="notice notice-error" role="alert" data-testid="chooser-error">
            <IconWarning size={18} />
            <div>
              <p class="notice-title">Connexion interrompue</p>
              <p>{view.error}</p>
            </div>
          </div>
        )}

        <div class="chooser-cards">
          <Card class="choice-card" raised>
            <span class="choice-icon">
              <IconMonitor size={22} />
            </span>
            <h2 class="choice-title">Sur cet appareil</h2>
            <p class="choice-text">Stocké en local. Rapide, hors-ligne, rien ne quitte votre machine.</p>
            <Button
              wide
              disabled={disabled}
              busy={view?.busy === "local"}
              onClick={() => send("chooser.open_local")}
              testid="open-local"
            >
              {view?.localLabel ?? "Choisir un dossier"}
            </Button>
          </Card>
          <Card class="choice-card" raised highlight>
            <span class="choice-icon choice-icon-accent">
              <IconCloud size={22} />
            </span>
            <h2 class="choice-title">
              Google Drive <span class="pill">Recommandé</span>
            </h2>
            <p class="choice-text">Synchronisé entre vos appareils. Vous choisissez le dossier, on s'occupe du reste.</p>
            <Button
              look="primary"
              wide
              disabled={disabled}
              busy={view?.busy === "drive"}
              onClick={() => send("chooser.connect_drive")}
              testid="connect-drive"
            >
              {view?.driveLabel ?? "Connecter Drive"}
            </Button>
            {view?.canCancelSignIn && (
              <div class="sign-in-wait">
                <p class="faint">Terminez la connexion dans votre navigateur.</p>
                <Button look="ghost" onClick={() => send("chooser.cancel_sign_in")} testid="cancel-sign-in">
                  Annuler la connexion
                </Button>
              </div>
            )}
          </Card>
        </div>

        {view && view.recent.length > 0 && (
          <section class="recent" aria-labelledby="recent-heading">
            <h2 id="recent-heading" class="small-heading">
              Stores récents
            </h2>
            <ul class="recent-list">
              {view.recent.map((item) => (
                <li key={item.key}>
                  <button
                    type="button"
                    class="recent-item"
                    disabled={disabled}
                    data-testid="recent-vault"
                    onClick={() => void invoke("chooser.open_recent", { key: item.key }).catch(() => undefined)}
                  >
                    <span class={item.kind === "local" ? "recent-icon recent-local" : "recent-icon recent-drive"}>
                      {item.kind === "local" ? <IconMonitor size={18} /> : <IconCloud size={18} />}
                    </span>
                    <span class="recent-text">
                      <span class="recent-title">{item.title}</span>
                      <span class="recent-detail">{item.detail}</span>
                    </span>
                    <IconChevronRight size={16} class="recent-chevron" />
                  </button>
                </li>
              ))}
            </ul>
          </section>
        )}

        <p class="chooser-note">
          <IconInfo size={16} />
          <span>
            Première fois ? Vos données actuelles seront copiées dans le store que vous choisissez — l'original n'est
            pas touché.
          </span>
        </p>
      </main>
    </div>
  );
}
