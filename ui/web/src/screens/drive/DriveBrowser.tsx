// The Drive folder browser: walk down the folders of the user's Drive and pick the vault's folder.
import { Fragment } from "preact";
import { invoke } from "../../bridge";
import { useView } from "../../view";
import { Button } from "../../widgets/Button";
import { Spinner } from "../../widgets/Spinner";
import { IconArrowLeft, IconChevronRight, IconFolder, IconWarning } from "../../widgets/icons";

const PLACEHOLDER_WIDTHS = ["62%", "45%", "74%", "38%"];
const ignore = () => undefined;

export function DriveBrowser() {
  const state = useView("drive");
  const view = state.kind === "ready" ? state.view : null;
  return (
    <div class="page-scroll">
      <main class="drive" data-screen="drive">
        <h1 class="drive-title">Choisir l'emplacement</h1>
        <p class="drive-lead">
          Choisissez le dossier Drive qui sera votre plan. On y dépose un marqueur <code>.orvane</code> et vos données.
        </p>
        <section class="drive-panel">
          <nav class="crumbs" aria-label="Chemin">
            {(view?.path ?? [{ index: 0, name: "Mon Drive", current: true }]).map((crumb, i) => (
              <Fragment key={crumb.index}>
                {i > 0 && <IconChevronRight size={14} class="crumb-sep" />}
                <button
                  type="button"
                  class={crumb.current ? "crumb crumb-current" : "crumb"}
                  disabled={crumb.current || !view || view.movesDisabled}
                  aria-current={crumb.current ? "location" : undefined}
                  onClick={() => void invoke("drive.crumb", { index: crumb.index }).catch(ignore)}
                >
                  {crumb.name}
                </button>
              </Fragment>
            ))}
          </nav>
          <div class="drive-content" aria-busy={!view || view.content === "loading"}>
            {(!view || view.content === "loading") && (
              <ul class="placeholder-rows" aria-label="Chargement…">
                {PLACEHOLDER_WIDTHS.map((width) => (
                  <li key={width} class="placeholder-row">
                    <span class="placeholder-square" />
                    <span class="placeholder-bar" style={{ width }} />
                  </li>
                ))}
              </ul>
            )}
            {view?.content === "error" && (
              <div class="drive-state" role="alert" data-testid="drive-error">
                <IconWarning size={28} class="negative" />
                <p class="drive-state-title">Impossible de charger Drive</p>
                <p class="drive-state-text">{view.error}</p>
                <Button onClick={() => void invoke("drive.retry", {}).catch(ignore)} testid="drive-retry">
                  Réessayer
                </Button>
              </div>
            )}
            {view?.content === "empty" && (
              <div class="drive-state" data-testid="drive-empty">
                <IconFolder size={28} class="faint" />
                <p class="drive-state-title">Ce dossier est vide</p>
                <p class="drive-state-text">Aucun sous-dossier — vous pouvez quand même créer votre coffre ici.</p>
              </div>
            )}
            {view?.content === "list" && (
              <ul class="folder-list">
                {view.folders.map((folder) => (
                  <li key={folder.id}>
                    <button
                      type="button"
                      class="folder-row"
                      disabled={view.movesDisabled}
                      data-testid="drive-folder"
                      onClick={() => void invoke("drive.enter", { id: folder.id }).catch(ignore)}
                    >
                      <IconFolder size={18} class="accent" />
                      <span class="folder-name">{folder.name}</span>
                      <IconChevronRight size={16} class="faint" />
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </div>
          <footer class="drive-foot">
            <Button
              look="ghost"
              icon={<IconArrowLeft size={16} />}
              disabled={!view || view.backDisabled}
              onClick={() => void invoke("drive.back", {}).catch(ignore)}
              testid="drive-back"
            >
              Retour
            </Button>
            <Button
              look="primary"
              disabled={!view || view.useDisabled}
              onClick={() => void invoke("drive.use", {}).catch(ignore)}
              testid="drive-use"
              icon={view?.opening ? <Spinner size={14} /> : undefined}
            >
              {view?.useLabel ?? "Utiliser ce dossier"}
            </Button>
          </footer>
        </section>
      </main>
    </div>
  );
}
